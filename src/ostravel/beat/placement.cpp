/*
 * Converts slot times to timeline frames, and slot lengths to the number of source frames needed
 * to fill them when the clip runs at another rate.
 */
#include "ostravel/beat/placement.h"

#include <cmath>

#include "ostravel/resolve/images.h"

namespace vireline::ostravel::beat {

std::vector<std::int64_t> cut_frames(const std::vector<Slot>& slots, double fps) {
    std::vector<std::int64_t> frames;
    if (slots.empty()) return frames;
    frames.reserve(slots.size() + 1);
    for (const Slot& s : slots) frames.push_back(resolve::seconds_to_frames(s.start, fps));
    frames.push_back(resolve::seconds_to_frames(slots.back().end, fps));
    return frames;
}

std::int64_t source_frames_for(std::int64_t timeline_frames, double source_fps, double timeline_fps) {
    if (timeline_frames <= 0) return 0;
    // Rates this close count as equal, which avoids requesting an extra frame.
    if (std::fabs(source_fps - timeline_fps) < 0.0005) return timeline_frames;
    // The smallest source length whose conversion, rounded down, gives back the whole slot.
    const double exact = static_cast<double>(timeline_frames) * source_fps / timeline_fps;
    // Ten frames at 25 from a 24 fps clip need 9.6, so 10, which converts back to 10.4 and fills
    // the slot. The tiny margins absorb floating-point error, and the loop adds a frame if the
    // result still falls short.
    auto n = static_cast<std::int64_t>(std::ceil(exact - 1e-9));
    while (static_cast<std::int64_t>(std::floor(static_cast<double>(n) * timeline_fps / source_fps + 1e-9)) <
           timeline_frames)
        ++n;
    return n;
}

}  // namespace vireline::ostravel::beat
