/*
 * Files each scored clip under the bin its classification names, then lists the bins in BIN_NAMES
 * order with the best clips first.
 */
#include "ostravel/beat/organizer.h"

#include <algorithm>
#include <map>

namespace vireline::ostravel::beat {

std::vector<std::pair<std::string, std::vector<BinEntry>>> organize_clips(
    const std::vector<std::pair<std::string, ShotScore>>& scored, const fondation::config::BeatSettings& settings) {
    std::map<std::string, std::vector<BinEntry>> bins;
    for (const auto& [id, score] : scored) bins[classify_clip(score, settings)].push_back({id, score.composite});
    std::vector<std::pair<std::string, std::vector<BinEntry>>> ordered;
    for (const auto& name : BIN_NAMES()) {
        // The map sorts names alphabetically, so the fixed order comes from this walk. A bin name
        // absent from BIN_NAMES would be left out of the result.
        auto it = bins.find(name);
        if (it == bins.end()) continue;
        std::stable_sort(it->second.begin(), it->second.end(),
                         [](const BinEntry& a, const BinEntry& b) { return a.composite > b.composite; });
        ordered.emplace_back(name, std::move(it->second));
    }
    return ordered;
}

}  // namespace vireline::ostravel::beat
