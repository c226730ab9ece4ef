#include "ostravel/beat/detect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "ostravel/fondation/pcm_decode.h"
#include "ostravel/fondation/real_fft.h"

namespace vireline::ostravel::beat {

namespace {

// Rounding of the tracker and the grids: halves to even (the default floating-point mode).
long round_half_even(double x) { return static_cast<long>(std::nearbyint(x)); }

long floor_div(long a, long b) {
    long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

double frame_rate(int rate, int hop) { return static_cast<double>(rate) / hop; }

double mean_of(const std::vector<double>& values) {
    if (values.empty()) return 0.0;
    double sum = 0.0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

// Percentile with linear interpolation between ranks.
double percentile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const double rank = q / 100.0 * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(rank));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double fraction = rank - static_cast<double>(below);
    return values[below] + (values[above] - values[below]) * fraction;
}

// Largest envelope value from frame `index - 5` to `index + 2`; 0 outside the envelope.
double attack_around(const std::vector<double>& envelope, long index) {
    const long n = static_cast<long>(envelope.size());
    const long lo = std::max(0L, index - 5);
    const long hi = std::min(n - 1, index + 2);
    double best = 0.0;
    bool any = false;
    for (long j = lo; j <= hi; ++j) {
        if (!any || envelope[j] > best) best = envelope[j];
        any = true;
    }
    return any ? best : 0.0;
}

// Tempo of a run of beats: 60 over the least-squares slope of their times against their
// index. Null when the beats are too few or the slope is not positive.
std::optional<double> tempo_of_beats(const std::vector<double>& beat_times) {
    const std::size_t n = beat_times.size();
    if (n < 2) return std::nullopt;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i);
        sx += x;
        sy += beat_times[i];
        sxx += x * x;
        sxy += x * beat_times[i];
    }
    const double count = static_cast<double>(n);
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    if (!(slope > 0.0)) return std::nullopt;
    return 60.0 / slope;
}

}  // namespace

DecodedAudio decode_audio(const std::string& path, int sample_rate) {
    fondation::PcmDecode decoded = fondation::decode_mono_pcm(path, sample_rate);
    if (decoded.run.returncode != 0) {
        throw std::runtime_error("ffmpeg n'a pas pu décoder l'audio de " + path + ":\n" + decoded.run.stderr_text);
    }
    return {std::move(decoded.samples), sample_rate};
}

namespace {

// The onset envelopes of several bands (each up to its `max_hz`, or the whole spectrum) from one
// pass of Fourier transforms.
std::vector<std::vector<double>> onset_envelopes(const std::vector<float>& samples, int rate, int hop, int frame,
                                                 const std::vector<std::optional<double>>& bands_max_hz) {
    if (hop <= 0 || frame <= 1) throw std::invalid_argument("onset_strength: hop or frame not positive");
    const long frames = 1 + floor_div(static_cast<long>(samples.size()) - frame, hop);
    const auto count = static_cast<std::size_t>(std::max(frames, 0L));
    std::vector<std::vector<double>> envelopes(bands_max_hz.size(), std::vector<double>(count, 0.0));
    if (frames <= 1) return envelopes;

    const std::size_t all_bins = static_cast<std::size_t>(frame) / 2 + 1;
    std::vector<std::size_t> band_bins;
    for (const auto& max_hz : bands_max_hz) {
        std::size_t bins = all_bins;
        if (max_hz) {
            const long wanted = std::max(2L, static_cast<long>(*max_hz * frame / rate));
            bins = std::min(all_bins, static_cast<std::size_t>(wanted));
        }
        band_bins.push_back(bins);
    }
    const std::size_t bins = *std::max_element(band_bins.begin(), band_bins.end());

    std::vector<double> window(static_cast<std::size_t>(frame));
    for (int k = 0; k < frame; ++k) window[k] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / (frame - 1));

    fondation::RealFft fft(static_cast<std::size_t>(frame));
    std::vector<double> previous(bins), current(bins);
    double* signal = fft.signal();
    const std::complex<double>* spectrum = fft.spectrum();
    for (long i = 0; i < frames; ++i) {
        const float* start = samples.data() + i * hop;
        for (int k = 0; k < frame; ++k) signal[k] = static_cast<double>(start[k]) * window[k];
        fft.forward();
        // sqrt of the squared magnitude and a single-precision logarithm: std::abs goes through
        // hypot and the double logarithm, together most of the time of this loop.
        for (std::size_t b = 0; b < bins; ++b) {
            current[b] = std::log1p(static_cast<float>(std::sqrt(std::norm(spectrum[b]))));
        }
        if (i > 0) {
            for (std::size_t band = 0; band < band_bins.size(); ++band) {
                double flux = 0.0;
                for (std::size_t b = 0; b < band_bins[band]; ++b) flux += std::max(current[b] - previous[b], 0.0);
                envelopes[band][static_cast<std::size_t>(i)] = flux;
            }
        }
        std::swap(previous, current);
    }
    for (auto& envelope : envelopes) {
        const double peak = *std::max_element(envelope.begin(), envelope.end());
        if (peak > 0.0) {
            for (double& v : envelope) v /= peak;
        }
    }
    return envelopes;
}

}  // namespace

std::vector<double> onset_strength(const std::vector<float>& samples, int rate, int hop, int frame,
                                   std::optional<double> max_hz) {
    return std::move(onset_envelopes(samples, rate, hop, frame, {max_hz}).front());
}

Tempo estimate_tempo(const std::vector<double>& envelope, int rate, int hop, double min_bpm, double max_bpm) {
    const double r = frame_rate(rate, hop);
    const double fallback = std::min(std::max(120.0, min_bpm), max_bpm);
    const Tempo fallback_tempo{fallback, r * 60.0 / fallback};
    const std::size_t n = envelope.size();
    if (n < 4) return fallback_tempo;

    const long lo = std::max(1L, static_cast<long>(r * 60.0 / max_bpm));
    const long hi = min_bpm > 0.0 ? std::min(static_cast<long>(n) - 1, static_cast<long>(r * 60.0 / min_bpm))
                                  : static_cast<long>(n) - 1;
    if (hi <= lo) return fallback_tempo;
    // A flat envelope (silence) has a zero autocorrelation at every lag: no lag is a tempo.
    const auto [lowest, highest] = std::minmax_element(envelope.begin(), envelope.end());
    if (*lowest == *highest) return fallback_tempo;

    // Linear autocorrelation: zero-padding to at least twice the length keeps the circular
    // wrap-around out of the lags used.
    const double mean = mean_of(envelope);
    fondation::RealFft fft(fondation::next_power_of_two(2 * n));
    double* signal = fft.signal();
    std::fill(signal, signal + fft.size(), 0.0);
    for (std::size_t i = 0; i < n; ++i) signal[i] = envelope[i] - mean;
    fft.forward();
    std::complex<double>* spectrum = fft.spectrum();
    for (std::size_t b = 0; b < fft.bins(); ++b) spectrum[b] = std::norm(spectrum[b]);
    fft.inverse();

    long best_lag = lo;
    double best = signal[lo];
    for (long lag = lo + 1; lag <= hi; ++lag) {
        if (signal[lag] > best) {
            best = signal[lag];
            best_lag = lag;
        }
    }
    return {60.0 * r / static_cast<double>(best_lag), static_cast<double>(best_lag)};
}

std::vector<double> track_beats(const std::vector<double>& envelope, int rate, int hop, double period_frames,
                                double tightness) {
    const long n = static_cast<long>(envelope.size());
    if (n == 0) return {};
    const double p = std::max(period_frames, 1.0);
    const long gap_min = std::max(1L, round_half_even(p * 0.5));
    const long gap_max = std::max(gap_min + 1, round_half_even(p * 2.0));
    std::vector<double> gap_cost(static_cast<std::size_t>(gap_max + 1), 0.0);
    for (long gap = gap_min; gap <= gap_max; ++gap) {
        const double deviation = std::log(static_cast<double>(gap) / p);
        gap_cost[gap] = tightness * deviation * deviation;
    }

    std::vector<double> score(static_cast<std::size_t>(n));
    std::vector<long> predecessor(static_cast<std::size_t>(n), -1);
    for (long i = 0; i < n; ++i) {
        double best = -std::numeric_limits<double>::infinity();
        long best_from = -1;
        for (long gap = gap_min; gap <= gap_max && i - gap >= 0; ++gap) {
            const double candidate = score[i - gap] - gap_cost[gap];
            if (candidate > best) {
                best = candidate;
                best_from = i - gap;
            }
        }
        score[i] = envelope[i] + (best_from >= 0 ? best : 0.0);
        predecessor[i] = best_from;
    }

    long last = std::max(0L, n - static_cast<long>(p));
    for (long i = last + 1; i < n; ++i) {
        if (score[i] > score[last]) last = i;
    }
    std::vector<long> frames;
    for (long f = last; f >= 0; f = predecessor[f]) frames.push_back(f);
    std::reverse(frames.begin(), frames.end());

    std::vector<double> times;
    times.reserve(frames.size());
    for (long f : frames) times.push_back(static_cast<double>(f) * hop / rate);
    return times;
}

std::vector<double> force_aux_temps(const std::vector<double>& beat_times, const std::vector<double>& envelope,
                                    int rate, int hop) {
    std::vector<double> attacks;
    attacks.reserve(beat_times.size());
    for (double t : beat_times) {
        attacks.push_back(envelope.empty() ? 0.0 : attack_around(envelope, round_half_even(t * rate / hop)));
    }
    return attacks;
}

OctaveResult corriger_octave(const std::vector<double>& beat_times, const std::vector<double>& bass_envelope,
                             int rate, double bpm, int hop) {
    if (bpm < OCTAVE_MIN_BPM || beat_times.size() < 16 || bass_envelope.empty()) return {beat_times, bpm};
    const std::vector<double> attacks = force_aux_temps(beat_times, bass_envelope, rate, hop);
    double even_sum = 0.0, odd_sum = 0.0;
    std::size_t even_count = 0, odd_count = 0;
    for (std::size_t i = 0; i < attacks.size(); ++i) {
        if (i % 2 == 0) {
            even_sum += attacks[i];
            ++even_count;
        } else {
            odd_sum += attacks[i];
            ++odd_count;
        }
    }
    const double even_mean = even_sum / static_cast<double>(even_count);
    const double odd_mean = odd_sum / static_cast<double>(odd_count);
    const double larger = std::max(even_mean, odd_mean);
    const double smaller = std::max(std::min(even_mean, odd_mean), 1e-9);
    if (larger < OCTAVE_RATIO * smaller) return {beat_times, bpm};

    const std::size_t first = even_mean >= odd_mean ? 0 : 1;
    std::vector<double> kept;
    for (std::size_t i = first; i < beat_times.size(); i += 2) kept.push_back(beat_times[i]);
    return {std::move(kept), bpm / 2.0};
}

KickGrid grille_sur_grosse_caisse(const std::vector<double>& bass_envelope, int rate, double bpm, int hop) {
    const long n = static_cast<long>(bass_envelope.size());
    if (n < 16 || bpm <= 0.0) return {{}, bpm, 0.0};
    const double r = frame_rate(rate, hop);

    // Computed once: every grid evaluation below is then a lookup and a mean.
    std::vector<double> smoothed(static_cast<std::size_t>(n));
    for (long j = 0; j < n; ++j) smoothed[j] = attack_around(bass_envelope, j);
    const double duration = static_cast<double>(n) / r;

    constexpr double PERIOD_STEP = 0.0001;
    constexpr double ORIGIN_STEP = 0.004;
    const double nominal = 60.0 / bpm;
    const double period_first = 0.985 * nominal;
    const long period_count = static_cast<long>(std::ceil((1.015 * nominal - period_first) / PERIOD_STEP));

    double best_score = -1.0;
    double period = nominal;
    double origin = 0.0;
    for (long ip = 0; ip < period_count; ++ip) {
        const double candidate_period = period_first + PERIOD_STEP * static_cast<double>(ip);
        const long points = static_cast<long>(duration / candidate_period);
        const long origin_count = static_cast<long>(std::ceil(candidate_period / ORIGIN_STEP));
        for (long io = 0; io < origin_count; ++io) {
            const double candidate_origin = ORIGIN_STEP * static_cast<double>(io);
            double sum = 0.0;
            long inside = 0;
            for (long k = 0; k < points; ++k) {
                const long f = round_half_even((candidate_origin + candidate_period * k) * r);
                if (f >= 0 && f < n) {
                    sum += smoothed[f];
                    ++inside;
                }
            }
            if (inside == 0) continue;
            const double score = sum / static_cast<double>(inside);
            if (score > best_score) {
                best_score = score;
                period = candidate_period;
                origin = candidate_origin;
            }
        }
    }

    // Refinement on the real kick peaks, timed at the centre of the analysis window.
    const double peak = *std::max_element(bass_envelope.begin(), bass_envelope.end());
    const double window_centre_s = (FRAME_LENGTH / 2.0) / rate;
    std::vector<double> ks, ts;
    const long points = static_cast<long>(duration / period);
    for (long k = 0; k < points; ++k) {
        const long c = round_half_even((origin + period * k) * r);
        const long lo = std::max(0L, c - 7);
        const long hi = std::min(n, c + 4);
        if (hi - lo < 2) continue;
        long at = lo;
        for (long f = lo + 1; f < hi; ++f) {
            if (bass_envelope[f] > bass_envelope[at]) at = f;
        }
        if (bass_envelope[at] >= 0.3 * peak) {
            ks.push_back(static_cast<double>(k));
            ts.push_back(static_cast<double>(at) / r + window_centre_s);
        }
    }
    if (ks.size() >= 8) {
        auto fit = [](const std::vector<double>& x, const std::vector<double>& y) {
            const double count = static_cast<double>(x.size());
            double sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (std::size_t i = 0; i < x.size(); ++i) {
                sx += x[i];
                sy += y[i];
                sxx += x[i] * x[i];
                sxy += x[i] * y[i];
            }
            const double denominator = count * sxx - sx * sx;
            const double slope = denominator != 0.0 ? (count * sxy - sx * sy) / denominator : 0.0;
            return std::pair<double, double>{(sy - slope * sx) / count, slope};
        };
        auto [line_origin, slope] = fit(ks, ts);
        std::vector<double> close_k, close_t;
        for (std::size_t i = 0; i < ks.size(); ++i) {
            if (std::abs(ts[i] - (line_origin + slope * ks[i])) <= 0.04) {
                close_k.push_back(ks[i]);
                close_t.push_back(ts[i]);
            }
        }
        if (close_k.size() >= 8) std::tie(line_origin, slope) = fit(close_k, close_t);
        if (slope > 0.0 && std::abs(slope / period - 1.0) < 0.02) {
            period = slope;
            origin = std::fmod(line_origin, slope);
            if (origin < 0.0) origin += slope;
        }
    }

    KickGrid grid;
    grid.bpm = 60.0 / period;
    grid.score = best_score;
    const long beats = static_cast<long>((duration - origin) / period);
    for (long k = 0; k < beats; ++k) grid.beat_times.push_back(origin + period * k);
    return grid;
}

int downbeat_phase(const std::vector<double>& beat_times, const std::vector<double>& bass_envelope, int rate,
                   int hop, int beats_per_bar) {
    if (beat_times.size() < 4 || bass_envelope.empty() || beats_per_bar < 1) return 0;
    const std::vector<double> attacks = force_aux_temps(beat_times, bass_envelope, rate, hop);
    int best_phase = 0;
    double best = -1.0;
    for (int phase = 0; phase < beats_per_bar; ++phase) {
        double sum = 0.0;
        std::size_t count = 0;
        for (std::size_t i = static_cast<std::size_t>(phase); i < attacks.size(); i += beats_per_bar) {
            sum += attacks[i];
            ++count;
        }
        if (count == 0) continue;
        const double mean = sum / static_cast<double>(count);
        if (mean > best) {
            best = mean;
            best_phase = phase;
        }
    }
    return best_phase;
}

std::vector<double> beat_energy(const std::vector<float>& samples, int rate, const std::vector<double>& beat_times) {
    if (beat_times.empty()) return {};
    const auto total = static_cast<long>(samples.size());
    auto sample_at = [&](double t) { return std::clamp(static_cast<long>(t * rate), 0L, total); };
    std::vector<double> values(beat_times.size(), 0.0);
    for (std::size_t k = 0; k < beat_times.size(); ++k) {
        const long start = sample_at(beat_times[k]);
        const long end = k + 1 < beat_times.size() ? sample_at(beat_times[k + 1]) : total;
        if (end <= start) continue;
        double sum = 0.0;
        for (long i = start; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        values[k] = std::sqrt(sum / static_cast<double>(end - start));
    }
    const double reference = percentile(values, 95.0);
    for (double& v : values) {
        v = reference > 0.0 ? std::nearbyint(std::clamp(v / reference, 0.0, 1.0) * 1000.0) / 1000.0 : 0.0;
    }
    return values;
}

BeatGrid detect_beats(const std::string& audio_path, double min_bpm, double max_bpm,
                      std::optional<double> bpm_override) {
    return detect_beats(decode_audio(audio_path, SAMPLE_RATE), min_bpm, max_bpm, bpm_override);
}

BeatGrid detect_beats(const DecodedAudio& audio, double min_bpm, double max_bpm, std::optional<double> bpm_override) {
    const int rate = audio.rate;
    const double r = frame_rate(rate, HOP_LENGTH);
    // Full band and bass band from the same transforms.
    auto envelopes = onset_envelopes(audio.samples, rate, HOP_LENGTH, FRAME_LENGTH, {std::nullopt, BASS_MAX_HZ});
    const std::vector<double> envelope = std::move(envelopes[0]);
    const std::vector<double> bass = std::move(envelopes[1]);

    // A tempo that is not positive is no tempo: it could give no period to track with.
    const bool given = bpm_override.has_value() && *bpm_override > 0.0;
    double bpm = 0.0;
    double period = 0.0;
    if (given) {
        bpm = *bpm_override;
        period = r * 60.0 / bpm;
    } else {
        const Tempo tempo = estimate_tempo(envelope, rate, HOP_LENGTH, min_bpm, max_bpm);
        bpm = tempo.bpm;
        period = tempo.period_frames;
    }
    std::vector<double> beats = track_beats(envelope, rate, HOP_LENGTH, period);

    if (!given && beats.size() >= 16) {
        OctaveResult corrected = corriger_octave(beats, bass, rate, bpm);
        beats = std::move(corrected.beat_times);
        bpm = corrected.bpm;
        KickGrid grid = grille_sur_grosse_caisse(bass, rate, bpm);
        const double tracked = mean_of(force_aux_temps(beats, bass, rate));
        if (!grid.beat_times.empty() && grid.score >= 1.05 * tracked) {
            beats = std::move(grid.beat_times);
            bpm = grid.bpm;
        } else if (auto measured = tempo_of_beats(beats); measured && std::abs(*measured / bpm - 1.0) < 0.03) {
            // The autocorrelation only gives 60 x frame rate / whole lag (128 reads as 129.2,
            // 174 as 172.3): the tracked beats themselves say the tempo more finely.
            bpm = *measured;
        }
    }

    BeatGrid result;
    result.bpm = bpm;
    result.downbeat_phase = downbeat_phase(beats, bass, rate);
    result.energy = beat_energy(audio.samples, rate, beats);
    result.beat_times = std::move(beats);
    return result;
}

std::vector<double> beats_to_cut_points(const std::vector<double>& beat_times, double cut_every_n_beats,
                                        double min_slot_duration, int downbeat_phase,
                                        const std::vector<double>& energy, double calm) {
    if (beat_times.empty()) return {};
    const long count = static_cast<long>(beat_times.size());
    auto opens_bar = [&](long i) {
        long m = (i - downbeat_phase) % BEATS_PER_BAR;
        if (m < 0) m += BEATS_PER_BAR;
        return m == 0;
    };
    auto is_calm = [&](long i) { return i < static_cast<long>(energy.size()) && energy[i] < calm; };

    std::vector<double> points;
    if (cut_every_n_beats >= 1.0) {
        const long step = std::max(1L, round_half_even(cut_every_n_beats));
        long start = downbeat_phase % step;
        if (start < 0) start += step;
        if (start != 0) points.push_back(beat_times[0]);
        for (long i = start; i < count; i += step) {
            if (is_calm(i) && !opens_bar(i)) continue;
            points.push_back(beat_times[i]);
        }
    } else {
        const long divisions =
            cut_every_n_beats > 0.0 ? std::max(1L, round_half_even(1.0 / cut_every_n_beats)) : 1L;
        for (long i = 0; i + 1 < count; ++i) {
            const double t = beat_times[i];
            if (is_calm(i)) {
                if (opens_bar(i) || i == 0) points.push_back(t);
                continue;
            }
            const double next = beat_times[i + 1];
            for (long k = 0; k < divisions; ++k) points.push_back(t + (next - t) * k / divisions);
        }
        points.push_back(beat_times.back());
    }

    std::vector<double> kept;
    for (double p : points) {
        if (kept.empty() || p - kept.back() >= min_slot_duration) kept.push_back(p);
    }
    return kept;
}

void check_beat_engine() {
    DecodedAudio clicks;
    clicks.samples.assign(12 * SAMPLE_RATE, 0.0f);
    for (std::size_t start = 0; start < clicks.samples.size(); start += SAMPLE_RATE / 2) {
        for (std::size_t i = 0; i < 200 && start + i < clicks.samples.size(); ++i) {
            clicks.samples[start + i] = static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / SAMPLE_RATE));
        }
    }
    const BeatGrid grid = detect_beats(clicks);
    if (std::abs(grid.bpm - 120.0) > 2.0 || grid.beat_times.size() < 20) {
        throw std::runtime_error("La détection du tempo lit " + std::to_string(grid.bpm) +
                                 " BPM sur une piste de clics à 120 BPM.");
    }
}

}  // namespace vireline::ostravel::beat
