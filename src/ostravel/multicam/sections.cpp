/*
 * Turns a sound into a loudness curve scaled from 0 to 1, then names the intensity at chosen
 * moments. Samples are decoded, reduced to one decibel value per 10 ms, smoothed, and scaled
 * between the recording's own percentiles, so levels are relative to that recording. The state
 * lookup works on the finished curve and the caller's times, and its labels can then be counted.
 * The functions share no state; each hands its result to the next by value.
 */
#include "ostravel/multicam/sections.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "ostravel/fondation/decodage_pcm.h"
#include "ostravel/fondation/statistiques.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::multicam {

namespace {

long round_half_even(double x) { return static_cast<long>(fondation::arrondi_demi_pair(x)); }

}  // namespace

std::vector<float> decode_mono(const std::string& path, int sample_rate, const std::function<bool()>& should_stop) {
    fondation::DecodagePcm decoded = fondation::decoder_pcm_mono(path, sample_rate, should_stop);
    // An exit code of zero with no samples counts as a failure too, so a caller gets at least one
    // sample or an exception.
    if (decoded.execution.returncode != 0 || decoded.echantillons.empty()) {
        throw std::runtime_error("ffmpeg n'a pas pu lire l'audio de " + path +
                                 ". Cette caméra a-t-elle bien enregistré du son ?\n" +
                                 sans_blancs(decoded.execution.stderr_text));
    }
    // The explicit move is needed: returning a member of a local object would otherwise copy the
    // whole buffer.
    return std::move(decoded.echantillons);
}

LoudnessCurve loudness_curve(const std::string& sound_path, double smoothing_s) {
    return loudness_curve_from_samples(decode_mono(sound_path, DECODE_RATE), smoothing_s);
}

LoudnessCurve loudness_curve_from_samples(const std::vector<float>& samples, double smoothing_s) {
    LoudnessCurve result;
    // Samples short of a full block are dropped: 8079 samples give 100 values, like 8000. Fewer
    // than 80 give an empty curve.
    const std::size_t blocks = samples.size() / CURVE_BLOCK;
    if (blocks == 0) return result;
    std::vector<double> db(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        double sum = 0.0;
        for (std::size_t i = b * CURVE_BLOCK; i < (b + 1) * CURVE_BLOCK; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        // The small term keeps the logarithm finite on digital silence, which reads -160 dB.
        db[b] = 20.0 * std::log10(std::sqrt(sum / CURVE_BLOCK) + 1e-8);
    }

    const long window = std::max(1L, round_half_even(smoothing_s * CURVE_RATE));
    const long n = static_cast<long>(blocks);
    if (window > 1 && n > window) {
        // Centred moving average with zeros beyond the ends, the window reaching one value
        // further back than forward when it is even.
        std::vector<double> prefix(blocks + 1, 0.0);
        for (std::size_t i = 0; i < blocks; ++i) prefix[i + 1] = prefix[i] + db[i];
        // With the default window of 100 values, forward is 49 and back is 50, so value i averages
        // i - 50 to i + 49.
        const long forward = (window - 1) / 2;
        const long back = window - 1 - forward;
        std::vector<double> smoothed(blocks);
        for (long i = 0; i < n; ++i) {
            const long lo = std::max(0L, i - back);
            const long hi = std::min(n - 1, i + forward);
            smoothed[i] = (prefix[hi + 1] - prefix[lo]) / static_cast<double>(window);
        }
        db = std::move(smoothed);
    }

    // Percentiles rather than extremes: one burst of feedback or one second of silence must not
    // flatten the scale.
    const double low = fondation::centile(db, 5.0);
    const double high = fondation::centile(db, 95.0);
    result.curve.assign(blocks, 0.0);
    // A nearly flat curve stays at 0 rather than being divided by almost nothing. With low at -50
    // dB and high at -10 dB, -30 dB gives 0.5 and -5 dB is clamped to 1.
    if (high - low >= 1e-6) {
        for (std::size_t i = 0; i < blocks; ++i) result.curve[i] = std::clamp((db[i] - low) / (high - low), 0.0, 1.0);
    }
    return result;
}

// Gives one state per time, in the same order. The times must be ascending, because a break is
// recognised from the last loud time already visited, not from the curve between the times.
std::vector<std::string> states_from_curve(const std::vector<double>& curve, double curve_rate,
                                           const std::vector<double>& times_s, double quiet_below, double loud_above,
                                           double rise_span_s, double rise_threshold, double break_memory_s) {
    std::vector<std::string> states;
    states.reserve(times_s.size());
    if (curve.empty()) {
        states.assign(times_s.size(), STATE_CALME);
        return states;
    }
    const long span = std::max(1L, round_half_even(rise_span_s * curve_rate));
    const long last = static_cast<long>(curve.size()) - 1;
    std::optional<double> last_loud;
    for (double t : times_s) {
        // A time past the end reads the last value. Near the start, the comparison below falls
        // back to the first value: at 2 s with a span of 400, index 200 is compared with index 0.
        const long index = std::clamp(round_half_even(t * curve_rate), 0L, last);
        const double level = curve[index];
        const double previous = curve[std::max(0L, index - span)];
        // The order of the tests matters: a rise only counts between the two thresholds. With the
        // defaults, going from 0.5 to 0.7 is loud, not rising.
        if (level >= loud_above) {
            states.emplace_back(STATE_FORT);
            last_loud = t;
        } else if (level < quiet_below) {
            // With a memory of 25 s and a loud time at 60 s, a quiet time at 80 s is a break and
            // one at 90 s is calm.
            states.emplace_back(last_loud && t - *last_loud <= break_memory_s ? STATE_BREAK : STATE_CALME);
        } else if (level - previous >= rise_threshold) {
            states.emplace_back(STATE_MONTEE);
        } else {
            states.emplace_back(STATE_CALME);
        }
    }
    return states;
}

std::vector<std::pair<std::string, int>> summarize(const std::vector<std::string>& states) {
    std::vector<std::pair<std::string, int>> counts = {
        {STATE_CALME, 0}, {STATE_MONTEE, 0}, {STATE_FORT, 0}, {STATE_BREAK, 0}};
    for (const auto& state : states) {
        for (auto& [name, count] : counts) {
            if (name == state) ++count;
        }
    }
    return counts;
}

}  // namespace vireline::ostravel::multicam
