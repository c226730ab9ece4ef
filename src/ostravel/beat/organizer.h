#pragma once
// Grouping scored clips into the quality bins, best first.

#include <string>
#include <utility>
#include <vector>

#include "ostravel/beat/shot_quality.h"

namespace vireline::ostravel::beat {

struct BinEntry {
    std::string id;
    double composite = 0.0;
};

// Bins in the fixed order, only those that received a clip; each sorted by composite,
// highest first, equal composites keeping their input order.
std::vector<std::pair<std::string, std::vector<BinEntry>>> organize_clips(
    const std::vector<std::pair<std::string, ShotScore>>& scored, const fondation::config::BeatSettings& settings = {});

}  // namespace vireline::ostravel::beat
