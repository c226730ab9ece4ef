// Keep segments made into source frames: rounding, the item's own range, the last frame.

#include <gtest/gtest.h>

#include "ostravel/snipora/frames.h"

namespace vireline::ostravel::snipora {
namespace {

TEST(SniporaFrames, NearestFrameInsideTheItemAndNeverEmpty) {
    struct Case {
        const char* what;
        std::vector<Span> keep;
        // The item's range in source frames. Kept seconds count from its first frame: at 25 fps
        // with in = 100, 3 s becomes 175.
        std::int64_t in, out;
        // When known, the end stays at least one frame below it: 4 s at 25 fps gives 99, not 100.
        std::optional<std::int64_t> frame_count;
        double fps;
        std::vector<FrameSegment> want;
    };
    // Rounding decides most rows: 0.02 s is 0.5 frame and goes to 0, 0.5 s is 12.5 and goes to 12.
    // In the last row 25.5 and 25.75 both become 26, so the pieces meet there.
    const Case cases[] = {
        {"offset by the item's first frame", {{0, 2}, {3, 4}}, 100, 300, std::nullopt, 25, {{100, 150}, {175, 200}}},
        {"halves to even", {{0.02, 0.5}}, 0, 100, std::nullopt, 25, {{0, 12}}},
        {"under one frame after rounding: dropped", {{1.0, 1.01}, {2.0, 3.0}}, 0, 100, std::nullopt, 25, {{50, 75}}},
        {"rounded to nothing: dropped, never end <= start", {{1.005, 1.015}}, 0, 100, std::nullopt, 25, {}},
        {"end kept within the item's range", {{0, 4.1}}, 10, 110, std::nullopt, 25, {{10, 110}}},
        {"end below the clip's frame count", {{0, 4}}, 0, 100, 100, 25, {{0, 99}}},
        {"29.97 fps", {{1.0, 2.0}}, 0, 300, std::nullopt, 29.97, {{30, 60}}},
        {"segments a fraction of a frame apart meet, never overlap",
         {{0, 1.02}, {1.03, 2}},
         0,
         100,
         std::nullopt,
         25,
         {{0, 26}, {26, 50}}},
    };
    for (const Case& c : cases) {
        const auto got = keep_frames(c.keep, c.in, c.out, c.frame_count, c.fps);
        EXPECT_EQ(got, c.want) << c.what;
        // Checked apart from the wanted values, so a row added with a bad expectation still fails.
        for (const auto& f : got) {
            EXPECT_LT(f.startFrame, f.endFrame) << c.what;
            EXPECT_GE(f.startFrame, c.in) << c.what;
            EXPECT_LE(f.endFrame, c.out) << c.what;
        }
    }
}

}  // namespace
}  // namespace vireline::ostravel::snipora
