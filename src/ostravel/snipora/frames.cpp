/*
 * Converts the kept spans, in seconds from in_frame, into source frame ranges that stay inside the
 * clip and never overlap. The spans must come in time order, because each range kept raises the
 * floor for the next.
 */
#include "ostravel/snipora/frames.h"

#include <algorithm>

#include "ostravel/resolve/images.h"

namespace vireline::ostravel::snipora {

std::vector<FrameSegment> keep_frames(const std::vector<Span>& keep_segments, std::int64_t in_frame,
                                      std::int64_t out_frame, std::optional<std::int64_t> frame_count, double fps) {
    std::int64_t limit = out_frame;
    if (frame_count && *frame_count > 0) limit = std::min(limit, *frame_count - 1);
    std::vector<FrameSegment> frames;
    std::int64_t floor_frame = std::max<std::int64_t>(0, in_frame);
    for (const Span& s : keep_segments) {
        FrameSegment f;
        f.startFrame = std::max(floor_frame, in_frame + resolve::seconds_to_frames(s.start, fps));
        f.endFrame = std::min(limit, in_frame + resolve::seconds_to_frames(s.end, fps));
        // Spans emptied by rounding or clamping are dropped before they can move the floor.
        if (f.endFrame <= f.startFrame) continue;
        frames.push_back(f);
        floor_frame = f.endFrame;
    }
    return frames;
}

}  // namespace vireline::ostravel::snipora
