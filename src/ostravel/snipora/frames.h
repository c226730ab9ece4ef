#pragma once
// Keep segments made into the source frames of append records.

#include <cstdint>
#include <optional>
#include <vector>

#include "ostravel/snipora/spans.h"

namespace vireline::ostravel::snipora {

struct FrameSegment {
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;  // exclusive
    bool operator==(const FrameSegment&) const = default;
};

// The frames of each keep segment (seconds from the item's first used frame `in_frame`), in
// the clip's own rate `fps`: nearest frame, halves to even, kept inside the item's own range
// [in_frame, out_frame) and below `frame_count` when Resolve gives it (an endFrame equal to the
// frame count is refused), and never overlapping the segment before. A segment left without a
// whole frame is dropped.
std::vector<FrameSegment> keep_frames(const std::vector<Span>& keep_segments, std::int64_t in_frame,
                                      std::int64_t out_frame, std::optional<std::int64_t> frame_count, double fps);

}  // namespace vireline::ostravel::snipora
