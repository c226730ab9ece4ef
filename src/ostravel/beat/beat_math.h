#pragma once
// Small numeric helpers shared by the beat detection files: rounding as the tracker does it,
// means, percentiles, the attack around an envelope frame and straight-line fits of beat times.

#include <optional>
#include <utility>
#include <vector>

namespace vireline::ostravel::beat {

// Rounding of the tracker and the grids: halves to even (the default floating-point mode).
long round_half_even(double x);

long floor_div(long a, long b);

inline double frame_rate(int rate, int hop) { return static_cast<double>(rate) / hop; }

double mean_of(const std::vector<double>& values);

// Percentile with linear interpolation between ranks.
double percentile(std::vector<double> values, double q);

// Largest envelope value from frame `index - 5` to `index + 2`; 0 outside the envelope.
double attack_around(const std::vector<double>& envelope, long index);

// Least-squares line y = origin + slope * x: {origin, slope} (slope 0 when x does not vary).
std::pair<double, double> fit_line(const std::vector<double>& x, const std::vector<double>& y);

// Tempo of a run of beats: 60 over the least-squares slope of their times against their number
// (whole periods of the median gap since the first, so a skipped beat counts). Null when the
// beats are too few or the slope is not positive.
std::optional<double> tempo_of_beats(const std::vector<double>& beat_times);

}  // namespace vireline::ostravel::beat
