#pragma once
// The cameras of the timeline open in Resolve: one camera per video track, its clips where
// they sit, and the reference sound (a separate recording when there is one).

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ostravel/multicam/angles.h"
#include "ostravel/resolve/api.h"

namespace vireline::ostravel::multicam {

using ProgressText = std::function<void(const std::string&)>;

struct TimelineCameras {
    std::vector<Angle> angles;
    std::map<std::string, resolve::MediaPoolItem> items_by_path;
    std::string reference_path;
    double reference_offset = 0.0;  // seconds: where the reference file's start falls on the timeline
    resolve::MediaPoolItem reference_item;
};

// The take an item gives: its place on the timeline (seconds from the timeline's first frame),
// where its file starts there, and the part the user left. Source positions come from the
// file's first frame (whatever its start timecode), in the clip's own rate.
Take take_of_item(const resolve::TimelineItem& item, const std::string& path, std::int64_t timeline_start,
                  double timeline_fps, const std::string& track_type);

// Raises resolve::ResolveConnectionError with the user's sentence when fewer than two tracks
// hold clips with files, or when nothing can serve as the reference sound. A track without
// such clips is reported and skipped.
TimelineCameras read_angles(const resolve::Timeline& timeline, double timeline_fps, const ProgressText& progress);

}  // namespace vireline::ostravel::multicam
