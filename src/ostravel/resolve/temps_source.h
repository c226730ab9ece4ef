#pragma once
// Where a timeline item sits in its file, in seconds from the file's first frame, and the
// reverse for building appends. The one place that knows Resolve's source frame spaces:
// - append startFrame/endFrame, GetLeftOffset and GetSourceStartFrame count from the file's
//   first frame (0) whatever its start timecode ("Start" is never added or subtracted);
// - they count in the clip's own rate ("FPS"; a sound-only file's is the project's rate at
//   import), the timeline's rate standing in when the clip has none;
// - a sound item's GetLeftOffset counts in the timeline's rate;
// - GetSourceEndFrame is the exclusive end when clip and timeline rates match, the inclusive
//   one when they differ;
// - a retimed item's GetLeftOffset is warped while its source frames stay true;
// - builds before 19.1 have no source-frame calls: the left offset and the duration stand in,
//   and no item is seen as retimed.

#include <cstdint>
#include <optional>
#include <string>

#include "ostravel/resolve/api.h"

namespace vireline::ostravel::resolve {

struct SourceSeconds {
    double in_s = 0;   // first source second used
    double out_s = 0;  // exclusive; below in_s for a reversed item
    bool retimed = false;
};

// The item's source span. `track_type` is the track it was read from ("video", "audio").
SourceSeconds source_seconds(const TimelineItem& item, double timeline_fps, const std::string& track_type = "video");

// startFrame/endFrame of an append record taking [in_s, out_s) of `clip`. The end stays below
// the clip's frame count (an endFrame equal to it was measured refused), and the range inside
// the file; nothing when nothing of it is left.
struct AppendFrames {
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
};
std::optional<AppendFrames> append_frames(const MediaPoolItem& clip, double in_s, double out_s, double timeline_fps);

}  // namespace vireline::ostravel::resolve
