#pragma once
// Choosing one clip for each time slot of a music: every usable clip is shown before any is
// shown again, no immediate repeat, and a start point that advances each time a clip is used
// again so that a repeated clip shows new footage (the same seconds come back only once every
// clip long enough has none left unseen).

#include <optional>
#include <string>
#include <vector>

namespace vireline::ostravel::beat {

struct Slot {
    double start = 0.0;  // seconds of music
    double end = 0.0;
    double duration() const { return end - start; }
};

struct ClipCandidate {
    std::string clip_id;  // the file path
    double duration = 0.0;
    double composite_score = 0.0;
};

struct Selection {
    Slot slot;
    std::string clip_id;
    double source_start = 0.0;  // seconds inside the clip
    double source_end = 0.0;
};

// Consecutive cut points as slots [a, b); the music's end, when given and after the last point,
// closes a last slot so that the edit runs to the end of the music.
std::vector<Slot> slots_from_cut_points(const std::vector<double>& cut_points,
                                        std::optional<double> song_duration = std::nullopt);

// One selection per slot (nothing without slots or clips).
std::vector<Selection> select_clips_for_slots(const std::vector<Slot>& slots, const std::vector<ClipCandidate>& clips,
                                              int variety_cooldown = 2,
                                              std::optional<int> max_uses_per_clip = std::nullopt);

}  // namespace vireline::ostravel::beat
