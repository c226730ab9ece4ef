/*
 * Plans the edit as a greedy walk over the beats. plan_shots takes the state at the current beat,
 * turns it into a shot length, asks choose_angle for a camera covering that span, then continues
 * from the beat where the shot ended. Each choice depends on the shots already made, through the
 * previous name and the recent names, so shots must be planned in time order. summarize_shots
 * totals the result per camera.
 */
#include "ostravel/multicam/director.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "ostravel/multicam/sections.h"

namespace vireline::ostravel::multicam {

namespace {

const std::map<std::string, std::map<std::string, double>>& role_weights() {
    static const std::map<std::string, std::map<std::string, double>> weights = {
        {STATE_CALME, {{ROLE_DOS, 1.0}, {ROLE_FACE, 0.8}, {ROLE_PUBLIC, 0.4}}},
        {STATE_MONTEE, {{ROLE_FACE, 1.0}, {ROLE_PUBLIC, 0.9}, {ROLE_DOS, 0.5}}},
        {STATE_FORT, {{ROLE_PUBLIC, 1.0}, {ROLE_FACE, 0.9}, {ROLE_DOS, 0.6}}},
        {STATE_BREAK, {{ROLE_DOS, 1.0}, {ROLE_FACE, 0.6}, {ROLE_PUBLIC, 0.5}}},
    };
    return weights;
}

}  // namespace

int beats_per_shot(const std::string& state) {
    if (state == STATE_CALME || state == STATE_BREAK) return 8;
    if (state == STATE_FORT) return 2;
    return 4;
}

double role_weight(const std::string& state, const std::string& role) {
    const auto& weights = role_weights();
    auto row = weights.find(state);
    // An unknown state uses the calme row, so row can be dereferenced below.
    if (row == weights.end()) row = weights.find(STATE_CALME);
    auto weight = row->second.find(role);
    return weight != row->second.end() ? weight->second : DEFAULT_ROLE_WEIGHT;
}

const Angle* choose_angle(const std::vector<Angle>& angles, double start, double end, const std::string& state,
                          const std::optional<std::string>& previous, const std::vector<std::string>& recent,
                          int variety_window) {
    // The variety window looks at the last names only; none at all when it is not positive.
    const std::size_t window = variety_window > 0 ? static_cast<std::size_t>(variety_window) : 0;
    // Clamped to the history's size: with a window of 4 and 2 names so far, both are counted.
    const auto recent_from = recent.end() - static_cast<long>(std::min(window, recent.size()));

    const Angle* best = nullptr;
    double best_cost = 0.0;
    for (const Angle& angle : angles) {
        if (angle.take_for(start, end) == nullptr) continue;
        double cost = -role_weight(state, angle.role);
        if (previous && *previous == angle.name) cost += REPEAT_PENALTY;
        // In the fort state, a public camera seen twice in the window costs -1.0 + 0.70 = -0.30,
        // so an unseen face camera at -0.9 wins.
        cost += RECENT_PENALTY * static_cast<double>(std::count(recent_from, recent.end(), angle.name));
        if (best == nullptr || cost < best_cost || (cost == best_cost && angle.name < best->name)) {
            best = &angle;
            best_cost = cost;
        }
    }
    return best;
}

std::vector<Shot> plan_shots(const std::vector<double>& beat_times, const std::vector<std::string>& states,
                             const std::vector<Angle>& angles, double min_shot_s, double max_shot_s,
                             double length_scale, int variety_window) {
    std::vector<Shot> shots;
    if (beat_times.size() < 2 || angles.empty()) return shots;
    const std::size_t last = beat_times.size() - 1;
    std::optional<std::string> previous;
    std::vector<std::string> recent;
    std::size_t i = 0;
    while (i < last) {
        const std::string state = i < states.size() ? states[i] : std::string(STATE_CALME);
        // The floor of one beat keeps the loop moving forward when length_scale is tiny.
        const long step = std::max(1L, static_cast<long>(std::nearbyint(beats_per_shot(state) * length_scale)));
        // At 180 BPM, two beats last 0.67 s, under the default 0.8 s minimum, so the shot grows to
        // three beats (1.0 s). The maximum is applied second and wins a conflict, but leaves at
        // least one beat.
        std::size_t j = std::min(i + static_cast<std::size_t>(step), last);
        while (beat_times[j] - beat_times[i] < min_shot_s && j < last) ++j;
        while (beat_times[j] - beat_times[i] > max_shot_s && j > i + 1) --j;
        // When no camera covers the span, no shot is added and the walk moves on, which leaves a
        // hole in the edit.
        if (const Angle* angle =
                choose_angle(angles, beat_times[i], beat_times[j], state, previous, recent, variety_window)) {
            shots.push_back({beat_times[i], beat_times[j], angle->name, state});
            recent.push_back(angle->name);
            previous = angle->name;
        }
        i = j;
    }
    return shots;
}

ShotSummary summarize_shots(const std::vector<Shot>& shots) {
    ShotSummary summary;
    for (const Shot& shot : shots) {
        auto it = std::find_if(summary.counts.begin(), summary.counts.end(),
                               [&](const auto& entry) { return entry.first == shot.angle; });
        if (it == summary.counts.end()) {
            summary.counts.emplace_back(shot.angle, 1);
            summary.airtime.emplace_back(shot.angle, shot.duration());
        } else {
            // counts and airtime grow together, so one index serves both.
            const auto index = static_cast<std::size_t>(it - summary.counts.begin());
            ++it->second;
            summary.airtime[index].second += shot.duration();
        }
    }
    return summary;
}

}  // namespace vireline::ostravel::multicam
