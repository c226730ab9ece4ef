#include "ostravel/beat/beat_math.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ostravel/fondation/statistiques.h"

namespace vireline::ostravel::beat {

long round_half_even(double x) { return static_cast<long>(fondation::arrondi_demi_pair(x)); }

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
    const double denominator = count * sxx - sx * sx;
    const double slope = denominator != 0.0 ? (count * sxy - sx * sy) / denominator : 0.0;
    return {(sy - slope * sx) / count, slope};
}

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

}  // namespace vireline::ostravel::beat
