/*
 * Averages 8 kHz sound down to a slower waveform, then finds the shift at which two such waveforms
 * correlate best. The correlations form one list indexed by lag: its highest value gives the
 * offset, and the same list is read again at each rival offset. The two peaks kept in the match
 * are what decisive() compares.
 */
#include "ostravel/multicam/waveform_sync.h"

#include <algorithm>
#include <cmath>

#include "ostravel/multicam/sync.h"

namespace vireline::ostravel::multicam {

std::vector<float> waveform_for_sync(const std::vector<float>& samples_8k) {
    constexpr std::size_t BLOCK = SAMPLE_RATE / WAVEFORM_RATE;
    // Samples after the last full block are dropped: with blocks of 4, 10 samples give 2 values.
    std::vector<float> out(samples_8k.size() / BLOCK);
    for (std::size_t i = 0; i < out.size(); ++i) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < BLOCK; ++k) sum += samples_8k[i * BLOCK + k];
        out[i] = sum / static_cast<float>(BLOCK);
    }
    return out;
}

WaveformMatch waveform_offset(const std::vector<float>& reference, const std::vector<float>& other,
                              const std::vector<double>& rival_offsets, double rate, double min_overlap_s) {
    WaveformMatch match;
    const long nr = static_cast<long>(reference.size());
    const long no = static_cast<long>(other.size());
    if (nr < 4 || no < 4 || rate <= 0.0) return match;
    const long lags = nr + no - 1;
    const long min_overlap = min_overlap_values(nr, no, min_overlap_s, rate);
    // Pearson per lag, as for the envelopes: a lag with less overlap is not ranked down.
    const std::vector<double> values = lag_correlations(std::vector<double>(reference.begin(), reference.end()),
                                                        std::vector<double>(other.begin(), other.end()), min_overlap);
    const auto peak = static_cast<long>(std::max_element(values.begin(), values.end()) - values.begin());
    // Without a positive correlation the default match goes back, whose zero peak is never
    // decisive.
    if (values[peak] <= 0.0) return match;
    // Index 0 stands for the lag -(no - 1): with no = 5, index 4 means no shift.
    double lag = static_cast<double>(peak - (no - 1));
    if (peak > 0 && peak + 1 < lags) {
        const double y0 = values[peak - 1], y1 = values[peak], y2 = values[peak + 1];
        const double d = y0 - 2.0 * y1 + y2;
        // Values 0.6, 0.9, 0.8 give d = -0.4 and a shift of +0.25 value. A flat top (d = 0) keeps
        // the whole lag.
        if (d < 0.0) lag += std::clamp(0.5 * (y0 - y2) / d, -0.5, 0.5);
    }
    match.offset = lag / rate;
    match.peak = values[peak];

    for (double rival : rival_offsets) {
        if (std::abs(rival - match.offset) < AMBIGUITY_DISTANCE_S) continue;
        const long index = std::lround(rival * rate) + (no - 1);
        if (index < 0 || index >= lags) continue;
        // The runner-up starts at 0, so a rival that correlates negatively leaves it there.
        if (values[index] > match.runner_up_peak) {
            match.runner_up_offset = rival;
            match.runner_up_peak = values[index];
        }
    }
    return match;
}

}  // namespace vireline::ostravel::multicam
