#pragma once
// Onset envelopes of several frequency bands from one pass of Fourier transforms (the
// detection needs the full band and the bass band of the same sound).

#include <optional>
#include <vector>

namespace vireline::ostravel::beat {

// One envelope per entry of `bands_max_hz` (each up to its frequency, or the whole spectrum),
// one value per hop in 0..1, the first 0.
std::vector<std::vector<double>> onset_envelopes(const std::vector<float>& samples, int rate, int hop, int frame,
                                                 const std::vector<std::optional<double>>& bands_max_hz);

}  // namespace vireline::ostravel::beat
