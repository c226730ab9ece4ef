/*
 * Cuts a shoot into time blocks in one pass over the date-sorted clips, then hands the undated
 * ones to the last block.
 */
#include "ostravel/projets/blocs.h"

#include <algorithm>

namespace vireline::ostravel::projets {

std::vector<std::vector<Clip>> _blocs(const std::vector<Clip>& clips, double gap_s) {
    std::vector<Clip> dated;
    std::vector<Clip> undated;
    for (const auto& c : clips) (c.date ? dated : undated).push_back(c);
    std::stable_sort(dated.begin(), dated.end(), [](const Clip& a, const Clip& b) { return *a.date < *b.date; });

    std::vector<std::vector<Clip>> blocks;
    for (const auto& c : dated) {
        // A block is never empty here, so its last clip has a date. With a gap of 720, dates 0,
        // 700 and 1500 give {0, 700} and {1500}.
        if (blocks.empty() || *c.date - *blocks.back().back().date > gap_s) blocks.emplace_back();
        blocks.back().push_back(c);
    }
    if (!undated.empty()) {
        if (blocks.empty()) blocks.emplace_back();
        blocks.back().insert(blocks.back().end(), undated.begin(), undated.end());
    }
    return blocks;
}

}  // namespace vireline::ostravel::projets
