#pragma once
// The intensity of a live set from one loudness curve: calm, rising, loud, and the break that
// follows a loud passage.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vireline::ostravel::multicam {

inline constexpr const char* STATE_CALME = "calme";    // intro, transition
inline constexpr const char* STATE_MONTEE = "montee";  // level clearly rising
inline constexpr const char* STATE_FORT = "fort";      // drop, chorus
inline constexpr const char* STATE_BREAK = "break";    // quiet again shortly after a loud passage

inline constexpr int CURVE_RATE = 100;    // values per second
inline constexpr int DECODE_RATE = 8000;  // samples per second
inline constexpr int CURVE_BLOCK = 80;    // samples per curve value (10 ms)

// Mono samples in [-1, 1) decoded by ffmpeg. Raises when ffmpeg fails or gives no sound.
// `should_stop`, when given, is polled and abandons the decoding (which then raises).
std::vector<float> decode_mono(const std::string& path, int sample_rate = DECODE_RATE,
                               const std::function<bool()>& should_stop = {});

struct LoudnessCurve {
    std::vector<double> curve;  // in [0, 1]
    int rate = CURVE_RATE;      // values per second
};

LoudnessCurve loudness_curve(const std::string& sound_path, double smoothing_s = 1.0);
// The same from samples at 8000 per second.
LoudnessCurve loudness_curve_from_samples(const std::vector<float>& samples, double smoothing_s = 1.0);

std::vector<std::string> states_from_curve(const std::vector<double>& curve, double curve_rate,
                                           const std::vector<double>& times_s, double quiet_below = 0.3,
                                           double loud_above = 0.65, double rise_span_s = 4.0,
                                           double rise_threshold = 0.08, double break_memory_s = 25.0);

// Count per state, always calme, montee, fort, break in that order.
std::vector<std::pair<std::string, int>> summarize(const std::vector<std::string>& states);

}  // namespace vireline::ostravel::multicam
