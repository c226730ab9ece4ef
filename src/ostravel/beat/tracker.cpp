#include "ostravel/beat/detect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostravel/beat/beat_math.h"

namespace vireline::ostravel::beat {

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
        // A beat may open the chain rather than follow one at a gap far from the period: near the
        // start only earlier frames at too short a gap exist, and their penalty pushed the first
        // beat back into the silence before the first kick (58 ms early at 174 BPM).
        if (best_from >= 0 && best < 0.0) {
            best = 0.0;
            best_from = -1;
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

}  // namespace vireline::ostravel::beat
