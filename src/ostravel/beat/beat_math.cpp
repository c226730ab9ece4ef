/*
 * Stateless arithmetic for beat times and envelopes. The longest path is the tempo reading: the
 * median gap numbers the beats, then a line fitted through number and time gives seconds per beat.
 * Rounding and percentiles are handed to the fondation helpers.
 */
#include "ostravel/beat/beat_math.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ostravel/fondation/statistiques.h"

namespace vireline::ostravel::beat {

long round_half_even(double x) { return static_cast<long>(fondation::arrondi_demi_pair(x)); }

// C++ division truncates toward zero, so an inexact quotient of operands with opposite signs is
// one too high: -7 / 2 gives -3, lowered here to -4. `b` must not be zero.
long floor_div(long a, long b) {
    long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

double mean_of(const std::vector<double>& values) {
    if (values.empty()) return 0.0;
    double sum = 0.0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

double percentile(std::vector<double> values, double q) { return fondation::centile(std::move(values), q); }

double attack_around(const std::vector<double>& envelope, long index) {
    const long n = static_cast<long>(envelope.size());
    // Clipping both ends lets an index slightly outside still read the nearest frames; further
    // out, `lo` passes `hi` and the loop never runs.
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

std::pair<double, double> fit_line(const std::vector<double>& x, const std::vector<double>& y) {
    const double count = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    // Zero when all x are equal; the origin is then the mean of y. `x` must not be empty, since
    // the origin is divided by its count.
    const double denominator = count * sxx - sx * sx;
    const double slope = denominator != 0.0 ? (count * sxy - sx * sy) / denominator : 0.0;
    return {(sy - slope * sx) / count, slope};
}

std::optional<double> tempo_of_beats(const std::vector<double>& beat_times) {
    const std::size_t n = beat_times.size();
    if (n < 2) return std::nullopt;
    // Each beat numbered by the whole periods since the one before (the median gap): a beat the
    // tracker skipped in a break does not bend the line, whose slope over the whole piece gives
    // the tempo to a hundredth of a BPM.
    std::vector<double> gaps;
    for (std::size_t i = 1; i < n; ++i) gaps.push_back(beat_times[i] - beat_times[i - 1]);
    const double usual = percentile(gaps, 50.0);
    std::vector<double> index(n, 0.0);
    for (std::size_t i = 1; i < n; ++i) {
        // Gaps of 0.5, 0.5, 1.0 and 0.5 s number the beats 0, 1, 2, 4, 5, so the slope stays 0.5 s
        // (120 BPM). The floor of one period keeps the numbers increasing after a very short gap.
        const double periods = usual > 0.0 ? std::max(1.0, std::nearbyint(gaps[i - 1] / usual)) : 1.0;
        index[i] = index[i - 1] + periods;
    }
    const double slope = fit_line(index, beat_times).second;
    // Written as a negation so that a NaN slope is refused too.
    if (!(slope > 0.0)) return std::nullopt;
    return 60.0 / slope;
}

}  // namespace vireline::ostravel::beat
