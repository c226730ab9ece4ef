/*
 * Turns an audio file into onset envelopes that rise where the sound gains energy. Samples are cut
 * into overlapping windows, each is transformed once, and every requested band sums the growth of
 * its own bins since the previous window. Each envelope is then scaled by its own peak.
 * attack_time goes the other way, from a peak frame to seconds, and needs the same rate and hop as
 * the envelope it reads.
 */
#include "ostravel/beat/onset_envelope.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "ostravel/beat/beat_math.h"
#include "ostravel/beat/detect.h"
#include "ostravel/fondation/decodage_pcm.h"
#include "ostravel/fondation/fft_reelle.h"

namespace vireline::ostravel::beat {

// A non-zero ffmpeg return code becomes an exception carrying its error output, so callers never
// receive partial samples from a failed decode.
DecodedAudio decode_audio(const std::string& path, int sample_rate) {
    fondation::DecodagePcm decoded = fondation::decoder_pcm_mono(path, sample_rate);
    if (decoded.execution.returncode != 0) {
        throw std::runtime_error("ffmpeg n'a pas pu décoder l'audio de " + path + ":\n" +
                                 decoded.execution.stderr_text);
    }
    return {std::move(decoded.echantillons), sample_rate};
}

std::vector<std::vector<double>> onset_envelopes(const std::vector<float>& samples, int rate, int hop, int frame,
                                                 const std::vector<std::optional<double>>& bands_max_hz) {
    if (hop <= 0 || frame <= 1) throw std::invalid_argument("onset_strength: hop or frame not positive");
    // Counts only windows that fit whole: 10 samples with a frame of 4 and a hop of 2 give 4,
    // starting at 0, 2, 4 and 6. The division must round down, since 3 samples would otherwise
    // yield one window that reads past the end.
    const long frames = 1 + floor_div(static_cast<long>(samples.size()) - frame, hop);
    const auto count = static_cast<std::size_t>(std::max(frames, 0L));
    std::vector<std::vector<double>> envelopes(bands_max_hz.size(), std::vector<double>(count, 0.0));
    // A single window has no predecessor to rise from, so the envelopes stay at zero.
    if (frames <= 1) return envelopes;

    const std::size_t all_bins = static_cast<std::size_t>(frame) / 2 + 1;
    std::vector<std::size_t> band_bins;
    for (const auto& max_hz : bands_max_hz) {
        std::size_t bins = all_bins;
        if (max_hz) {
            // Converts a frequency to a bin count: 150 Hz with a frame of 2048 at 44100 Hz gives
            // 6.97, hence 6 bins. Bands all start at bin 0, so computing the widest one serves the
            // others.
            const long wanted = std::max(2L, static_cast<long>(*max_hz * frame / rate));
            bins = std::min(all_bins, static_cast<std::size_t>(wanted));
        }
        band_bins.push_back(bins);
    }
    const std::size_t bins = *std::max_element(band_bins.begin(), band_bins.end());

    std::vector<double> window(static_cast<std::size_t>(frame));
    // Hann window reaching zero at both ends; dividing by frame - 1 is why a frame of 1 is refused
    // above.
    for (int k = 0; k < frame; ++k) window[k] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / (frame - 1));

    fondation::FftReelle fft(static_cast<std::size_t>(frame));
    std::vector<double> previous(bins), current(bins);
    double* signal = fft.signal();
    const std::complex<double>* spectrum = fft.spectre();
    for (long i = 0; i < frames; ++i) {
        const float* start = samples.data() + i * hop;
        for (int k = 0; k < frame; ++k) signal[k] = static_cast<double>(start[k]) * window[k];
        fft.directe();
        // sqrt of the squared magnitude and a single-precision logarithm: std::abs goes through
        // hypot and the double logarithm, together most of the time of this loop.
        for (std::size_t b = 0; b < bins; ++b) {
            current[b] = std::log1p(static_cast<float>(std::sqrt(std::norm(spectrum[b]))));
        }
        if (i > 0) {
            for (std::size_t band = 0; band < band_bins.size(); ++band) {
                double flux = 0.0;
                // Only rises count, so a decaying note cannot cancel an attack in another bin.
                for (std::size_t b = 0; b < band_bins[band]; ++b) flux += std::max(current[b] - previous[b], 0.0);
                envelopes[band][static_cast<std::size_t>(i)] = flux;
            }
        }
        // Exchanges the buffers without copying; the next window overwrites all of current.
        std::swap(previous, current);
    }
    // Separate peaks mean levels cannot be compared between bands. A silent band keeps its zeros.
    for (auto& envelope : envelopes) {
        const double peak = *std::max_element(envelope.begin(), envelope.end());
        if (peak > 0.0) {
            for (double& v : envelope) v /= peak;
        }
    }
    return envelopes;
}

double attack_time(const std::vector<double>& envelope, long frame, int rate, int hop, double lag_s) {
    const long n = static_cast<long>(envelope.size());
    double position = static_cast<double>(frame);
    if (frame > 0 && frame + 1 < n) {
        const double before = envelope[frame - 1], at = envelope[frame], after = envelope[frame + 1];
        const double curvature = before - 2.0 * at + after;
        // Vertex of the parabola through three points: 0.6, 1.0, 0.8 give a curvature of -0.6 and
        // a shift of +0.17 frame. A flat top has zero curvature and keeps the whole frame, as do
        // the first and last frames.
        if (at >= before && at >= after && curvature < 0.0) position += 0.5 * (before - after) / curvature;
    }
    return position * hop / rate + lag_s;
}

std::vector<double> onset_strength(const std::vector<float>& samples, int rate, int hop, int frame,
                                   std::optional<double> max_hz) {
    return std::move(onset_envelopes(samples, rate, hop, frame, {max_hz}).front());
}

}  // namespace vireline::ostravel::beat
