/*
 * Turns beat times into cut times in two stages: candidates are gathered, then thinned to a
 * minimum spacing. A value of one beat or more walks the beats in strides from the downbeat phase;
 * a smaller one splits the gaps between beats. In both cases calm beats mostly give a cut only
 * where a bar opens.
 */
#include "ostravel/beat/detect.h"

#include <algorithm>
#include <cmath>

#include "ostravel/beat/beat_math.h"

namespace vireline::ostravel::beat {

std::vector<double> beats_to_cut_points(const std::vector<double>& beat_times, double cut_every_n_beats,
                                        double min_slot_duration, int downbeat_phase, const std::vector<double>& energy,
                                        double calm) {
    if (beat_times.empty()) return {};
    const long count = static_cast<long>(beat_times.size());
    auto opens_bar = [&](long i) {
        // The remainder is negative before the first downbeat: beat 0 with phase 1 gives -1,
        // brought back to 3.
        long m = (i - downbeat_phase) % BEATS_PER_BAR;
        if (m < 0) m += BEATS_PER_BAR;
        return m == 0;
    };
    // A beat without an energy value counts as not calm, so an empty `energy` turns the thinning
    // off.
    auto is_calm = [&](long i) { return i < static_cast<long>(energy.size()) && energy[i] < calm; };

    std::vector<double> points;
    if (cut_every_n_beats >= 1.0) {
        const long step = std::max(1L, round_half_even(cut_every_n_beats));
        long start = downbeat_phase % step;
        if (start < 0) start += step;
        // The stride may start later, so the first beat is added, calm or not: step 4 with phase 2
        // gives beats 0, 2, 6, 10.
        if (start != 0) points.push_back(beat_times[0]);
        for (long i = start; i < count; i += step) {
            if (is_calm(i) && !opens_bar(i)) continue;
            points.push_back(beat_times[i]);
        }
    } else {
        const long divisions = cut_every_n_beats > 0.0 ? std::max(1L, round_half_even(1.0 / cut_every_n_beats)) : 1L;
        for (long i = 0; i + 1 < count; ++i) {
            const double t = beat_times[i];
            if (is_calm(i)) {
                if (opens_bar(i) || i == 0) points.push_back(t);
                continue;
            }
            const double next = beat_times[i + 1];
            for (long k = 0; k < divisions; ++k) points.push_back(t + (next - t) * k / divisions);
        }
        // The loop stops before the last beat, which has no following gap to split.
        points.push_back(beat_times.back());
    }

    std::vector<double> kept;
    for (double p : points) {
        // Spacing is measured from the last point kept, not the last candidate: with 0.15, points
        // 0, 0.1, 0.2 keep 0 and 0.2.
        if (kept.empty() || p - kept.back() >= min_slot_duration) kept.push_back(p);
    }
    return kept;
}

}  // namespace vireline::ostravel::beat
