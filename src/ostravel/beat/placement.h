#pragma once
// Where the slots of a beat montage land on the timeline. Every cut is the frame nearest its
// time measured from one origin (the timeline's first frame is music time 0): each cut is
// rounded once, a slot's length is the difference of two rounded cuts, so rounding never adds
// up along the edit.

#include <cstdint>
#include <vector>

#include "ostravel/beat/selector.h"

namespace vireline::ostravel::beat {

// The cut frames of consecutive slots: each slot's start, then the last slot's end (n + 1
// values, nothing for no slot), at `fps` from the origin.
std::vector<std::int64_t> cut_frames(const std::vector<Slot>& slots, double fps);

// Source frames to send so that `timeline_frames` are placed: Resolve converts a source range
// to timeline frames rounding down, so across rates the range is rounded up.
std::int64_t source_frames_for(std::int64_t timeline_frames, double source_fps, double timeline_fps);

}  // namespace vireline::ostravel::beat
