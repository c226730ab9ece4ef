/*
 * Cuts a music into time slots and fills each slot with a stretch of one clip. Slots are served in
 * order by a single greedy pass, and a choice is not revisited. Three records carry over from slot
 * to slot and steer the next choice: how often each clip was used, where its unseen footage
 * begins, and which clips were shown last.
 */
#include "ostravel/beat/selector.h"

#include <algorithm>
#include <deque>
#include <map>
#include <tuple>

namespace vireline::ostravel::beat {

std::vector<Slot> slots_from_cut_points(const std::vector<double>& cut_points, std::optional<double> song_duration) {
    std::vector<Slot> slots;
    if (cut_points.empty()) return slots;
    std::vector<double> points = cut_points;
    // Cut points 0, 2, 5 with a duration of 7 give slots [0, 2), [2, 5) and [5, 7).
    if (song_duration && *song_duration > points.back()) points.push_back(*song_duration);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // Repeated or decreasing points give no slot, so every slot built here has a positive
        // duration.
        if (points[i + 1] > points[i]) slots.push_back({points[i], points[i + 1]});
    }
    return slots;
}

std::vector<Selection> select_clips_for_slots(const std::vector<Slot>& slots, const std::vector<ClipCandidate>& clips,
                                              int variety_cooldown, std::optional<int> max_uses_per_clip) {
    std::vector<Selection> selections;
    if (slots.empty() || clips.empty()) return selections;

    std::vector<ClipCandidate> ranked = clips;
    // The id decides equal scores, so the outcome does not hang on the order of the input.
    std::stable_sort(ranked.begin(), ranked.end(), [](const ClipCandidate& a, const ClipCandidate& b) {
        if (a.composite_score != b.composite_score) return a.composite_score > b.composite_score;
        return a.clip_id < b.clip_id;
    });
    const ClipCandidate* longest = &ranked.front();
    for (const auto& c : ranked) {
        if (c.duration > longest->duration || (c.duration == longest->duration && c.clip_id < longest->clip_id))
            longest = &c;
    }

    std::map<std::string, int> uses;
    std::map<std::string, double> cursor_s;
    std::deque<std::string> recent;
    const std::size_t memory = static_cast<std::size_t>(std::max(0, variety_cooldown));
    const auto under_cap = [&](const ClipCandidate& c) {
        return !max_uses_per_clip || uses[c.clip_id] < *max_uses_per_clip;
    };
    const auto is_recent = [&](const ClipCandidate& c) {
        return std::find(recent.begin(), recent.end(), c.clip_id) != recent.end();
    };
    // Seconds never shown are left at the cursor's place for this slot.
    const auto has_unseen_room = [&](const ClipCandidate& c, double length) {
        return cursor_s[c.clip_id] + length <= c.duration + 1e-9;
    };

    for (const Slot& slot : slots) {
        // Among the clips long enough: one not just shown, then one whose unseen seconds still
        // fill the slot, then the least used (every usable clip before any repeat), then the best.
        const ClipCandidate* chosen = nullptr;
        // Tuples compare from left to right and false sorts before true, so the smallest rank
        // wins.
        auto rank = [&](const ClipCandidate& c) {
            return std::tuple(is_recent(c), !has_unseen_room(c, slot.duration()), uses[c.clip_id]);
        };
        for (const auto& c : ranked) {
            if (c.duration < slot.duration() || !under_cap(c)) continue;
            // The strict comparison keeps the earlier clip on a tie, which is the better scored
            // one.
            if (!chosen || rank(c) < rank(*chosen)) chosen = &c;
        }
        // Reached when each clip is too short or at its cap; this fallback ignores both the cap
        // and the cooldown.
        if (!chosen) chosen = longest;

        const double length = std::min(chosen->duration, slot.duration());
        double start = cursor_s[chosen->clip_id];
        // A 5 s clip in 2 s slots plays 0-2, then 2-4, then starts again at 0 because 4 + 2
        // exceeds 5.
        if (start + length > chosen->duration + 1e-9) start = 0.0;
        cursor_s[chosen->clip_id] = start + length;
        selections.push_back({slot, chosen->clip_id, start, start + length});
        ++uses[chosen->clip_id];
        if (memory > 0) {
            recent.push_back(chosen->clip_id);
            while (recent.size() > memory) recent.pop_front();
        }
    }
    return selections;
}

}  // namespace vireline::ostravel::beat
