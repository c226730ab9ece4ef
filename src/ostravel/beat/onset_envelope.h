#pragma once
// Onset envelopes of several frequency bands from one pass of Fourier transforms (the
// detection needs the full band and the bass band of the same sound).

#include <optional>
#include <vector>

namespace vireline::ostravel::beat {

// How long after the start of its analysis frame an attack sounds when that frame's flux peaks.
// The log magnitude makes the first faint part of an attack count: the flux jumps as soon as the
// attack enters the trailing, low-weighted part of the Hann window, not when it reaches the
// window's centre. Measured with `bench_beat_timing` (generated kicks, 4 tempos x 4 phases
// against the hop): the full-band peak frame starts 29 ms before the kick, the bass band's 31.6 ms.
inline constexpr double FULL_BAND_ONSET_LAG_S = 0.029;
inline constexpr double BASS_ONSET_LAG_S = 0.0316;

// The time of the attack that makes the envelope peak near `frame`: the peak placed between
// frames by a parabola through its neighbours (when `frame` is a local maximum), then the lag.
double attack_time(const std::vector<double>& envelope, long frame, int rate, int hop, double lag_s);

// One envelope per entry of `bands_max_hz` (each up to its frequency, or the whole spectrum),
// one value per hop in 0..1, the first 0.
std::vector<std::vector<double>> onset_envelopes(const std::vector<float>& samples, int rate, int hop, int frame,
                                                 const std::vector<std::optional<double>>& bands_max_hz);

}  // namespace vireline::ostravel::beat
