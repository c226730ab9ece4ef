#pragma once
// The director: shot by shot, which camera is on screen. Shot lengths follow the intensity
// state in beats; each shot goes to the cheapest camera by role weight and repetition penalties.
// No randomness: the same input gives the same edit.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostravel/multicam/angles.h"

namespace vireline::ostravel::multicam {

struct Shot {
    double start = 0.0;  // seconds on the reference time line
    double end = 0.0;
    std::string angle;  // camera name
    std::string state;
    double duration() const { return end - start; }
};

inline constexpr double DEFAULT_ROLE_WEIGHT = 0.5;
inline constexpr double REPEAT_PENALTY = 10.0;
inline constexpr double RECENT_PENALTY = 0.35;

// Beats per shot of a state (4 for a state not listed).
int beats_per_shot(const std::string& state);
// Weight of a role in a state: the calme row for a state not listed, 0.5 for a role the row lacks.
double role_weight(const std::string& state, const std::string& role);

// The covering angle of smallest (cost, name); none when no angle covers [start, end].
const Angle* choose_angle(const std::vector<Angle>& angles, double start, double end, const std::string& state,
                          const std::optional<std::string>& previous, const std::vector<std::string>& recent,
                          int variety_window = 4);

std::vector<Shot> plan_shots(const std::vector<double>& beat_times, const std::vector<std::string>& states,
                             const std::vector<Angle>& angles, double min_shot_s = 0.8, double max_shot_s = 8.0,
                             double length_scale = 1.0, int variety_window = 4);

struct ShotSummary {
    std::vector<std::pair<std::string, int>> counts;      // camera -> shots, by first appearance
    std::vector<std::pair<std::string, double>> airtime;  // camera -> seconds, same order
};

ShotSummary summarize_shots(const std::vector<Shot>& shots);

}  // namespace vireline::ostravel::multicam
