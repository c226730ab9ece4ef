/*
 * Fits a constant-tempo grid to the bass envelope and finds which beat phase opens the bar. The
 * grid starts as an exhaustive search over periods and origins, scored by the mean attack under
 * its points. Strong peaks near the winning grid then go through a line fit, which replaces period
 * and origin only when it agrees with the search. The phase is found separately, from beats
 * already tracked, by comparing their mean bass attacks.
 */
#include "ostravel/beat/detect.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "ostravel/beat/beat_math.h"
#include "ostravel/beat/onset_envelope.h"

namespace vireline::ostravel::beat {

KickGrid grille_sur_grosse_caisse(const std::vector<double>& bass_envelope, int rate, double bpm, int hop) {
    const long n = static_cast<long>(bass_envelope.size());
    // The tempo comes back unchanged with no beats, so callers can tell from the empty list that
    // no grid was found.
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
    // The search covers 1.5 % either side of the given tempo: at 120 BPM, periods from 0.4925 to
    // 0.5075 s, about 150 of them, each tried with about 125 origins.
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
            // A mean rather than a sum, so a shorter period does not win merely by placing more
            // points.
            const double score = sum / static_cast<double>(inside);
            // The strict comparison leaves ties to the shortest period, then to the earliest
            // origin.
            if (score > best_score) {
                best_score = score;
                period = candidate_period;
                origin = candidate_origin;
            }
        }
    }

    // Refinement on the real kick peaks, each timed where its attack sounds.
    const double peak = *std::max_element(bass_envelope.begin(), bass_envelope.end());
    std::vector<double> ks, ts;
    const long points = static_cast<long>(duration / period);
    for (long k = 0; k < points; ++k) {
        const long c = round_half_even((origin + period * k) * r);
        const long lo = std::max(0L, c - 7);
        // `hi` is exclusive: the window runs from seven frames before the grid point to three
        // after.
        const long hi = std::min(n, c + 4);
        if (hi - lo < 2) continue;
        long at = lo;
        for (long f = lo + 1; f < hi; ++f) {
            if (bass_envelope[f] > bass_envelope[at]) at = f;
        }
        // Weak peaks are left out, but each kept one carries its grid number `k`, so a bar without
        // kicks leaves a hole instead of shifting the later points.
        if (bass_envelope[at] >= 0.3 * peak) {
            ks.push_back(static_cast<double>(k));
            ts.push_back(attack_time(bass_envelope, at, rate, hop, BASS_ONSET_LAG_S));
        }
    }
    if (ks.size() >= 8) {
        auto [line_origin, slope] = fit_line(ks, ts);
        std::vector<double> close_k, close_t;
        for (std::size_t i = 0; i < ks.size(); ++i) {
            // Peaks more than 40 ms off the first line are dropped before the second fit; with
            // fewer than eight left, the first line stands.
            if (std::abs(ts[i] - (line_origin + slope * ks[i])) <= 0.04) {
                close_k.push_back(ks[i]);
                close_t.push_back(ts[i]);
            }
        }
        if (close_k.size() >= 8) std::tie(line_origin, slope) = fit_line(close_k, close_t);
        // A slope 2 % or more away from the searched period is refused, and the search result is
        // kept whole.
        if (slope > 0.0 && std::abs(slope / period - 1.0) < 0.02) {
            period = slope;
            // The line may cross zero before the sound starts or several periods in. `fmod` keeps
            // the sign, so an origin of -0.1 with a slope of 0.5 becomes 0.4, the first grid point
            // at or after zero.
            origin = std::fmod(line_origin, slope);
            if (origin < 0.0) origin += slope;
        }
    }

    KickGrid grid;
    grid.bpm = 60.0 / period;
    // This remains the score of the searched grid, even when the fit has moved period and origin.
    grid.score = best_score;
    // Every beat before the end, the last included (a whole count of periods after the origin
    // drops it: a 5.28 s loop at 92 lost its eighth beat).
    for (long k = 0; origin + period * static_cast<double>(k) < duration; ++k) {
        grid.beat_times.push_back(origin + period * static_cast<double>(k));
    }
    return grid;
}

int downbeat_phase(const std::vector<double>& beat_times, const std::vector<double>& bass_envelope, int rate, int hop,
                   int beats_per_bar) {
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
        // Happens when there are fewer attacks than phases.
        if (count == 0) continue;
        const double mean = sum / static_cast<double>(count);
        // Equal means keep the lowest phase.
        if (mean > best) {
            best = mean;
            best_phase = phase;
        }
    }
    return best_phase;
}

}  // namespace vireline::ostravel::beat
