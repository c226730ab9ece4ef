#pragma once
// The shots of a timeline for the people tool: every item of every video track, track 1
// upwards, whose media-pool item names a file on disk, sorted by their start (equal starts keep
// that order), with the passage of the file each one shows.

#include <cstdint>
#include <string>
#include <vector>

#include "ostravel/resolve/api.h"

namespace vireline::ostravel::personnes {

struct PlanTimeline {
    resolve::TimelineItem item;
    std::string uid, nom, chemin;
    std::int64_t start = 0;  // timeline frames
    std::int64_t duree = 0;  // timeline frames
    // The used part of the file in seconds from its first frame, by the source-time helper
    // (the clip's own rate, retimed items): what the grabs read.
    double debut_s = 0, duree_s = 0;
};

// Items without a media-pool item and items whose file is missing are left out; a media-pool
// item without a file path (compound clip, generator) raises ResolveConnectionError.
std::vector<PlanTimeline> plans_de_la_timeline(const resolve::Timeline& timeline, double fps);

}  // namespace vireline::ostravel::personnes
