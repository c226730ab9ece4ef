/*
 * Checks the conversions between seconds, frame counts and frame rates, along with the reading of
 * a clip's own rate. Going to frames rounds, while going back to seconds does not, so a round trip
 * may not return the starting value. Rates are handled in two forms, a short text and the exact
 * NTSC fraction. The tests are tables of values and share no state.
 */
#include <gtest/gtest.h>

#include "clips_test_support.h"
#include "ostravel/resolve/archive_xml.h"
#include "ostravel/resolve/images.h"

namespace vireline::ostravel::resolve {
namespace {

using test::clip_fige;

struct CasImages {
    double secondes;
    double cadence;
    std::int64_t images;
};

TEST(SecondsToFrames, RoundsToTheNearestFrameWithHalvesToEven) {
    // An exact half goes to the even neighbour: 0.5 s at 25 fps is 12.5 and gives 12, while 0.54 s
    // is 13.5 and gives 14. Rounding halves up would give 13 for the first.
    const CasImages cas[] = {
        {0.5, 25, 12},     // 12.5 -> 12
        {0.54, 25, 14},    // 13.5 -> 14
        {0.58, 25, 14},    // 14.5 -> 14
        {0.62, 25, 16},    // 15.5 -> 16
        {0.52, 25, 13},    // 13.0
        {0.53, 25, 13},    // 13.25 -> 13
        {0.55, 25, 14},    // 13.75 -> 14
        {1.0, 59.94, 60},  // 59.94 -> 60
        {2.5, 1, 2},      {3.5, 1, 4}, {-0.5, 1, 0}, {-1.5, 1, -2}, {0, 50, 0},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(seconds_to_frames(c.secondes, c.cadence), c.images) << c.secondes << " s à " << c.cadence;
    }
}

TEST(FramesToSeconds, IsUnrounded) {
    EXPECT_DOUBLE_EQ(frames_to_seconds(13, 25), 0.52);
    EXPECT_DOUBLE_EQ(frames_to_seconds(1, 3), 1.0 / 3.0);
}

TEST(TexteCadence, GeneralNotationWithoutTrailingZeros) {
    EXPECT_EQ(texte_cadence(25), "25");
    EXPECT_EQ(texte_cadence(29.97), "29.97");
    EXPECT_EQ(texte_cadence(23.976), "23.976");
    // 24000/1001 is 23.976023..., so the text is shortened and no longer tells the exact fraction
    // from 23.976.
    EXPECT_EQ(texte_cadence(24000.0 / 1001.0), "23.976");
    EXPECT_EQ(texte_cadence(50.0), "50");
}

// Archives store rates as doubles: Resolve's own 29.97 clip reads 30000/1001 exactly.
TEST(CadenceExacte, NtscRatesBecomeExactWholeAndOtherRatesStay) {
    const std::vector<std::pair<double, double>> cas = {{25, 25},
                                                        {24, 24},
                                                        {30, 30},
                                                        {50, 50},
                                                        {12.5, 12.5},
                                                        {29.97, 30000.0 / 1001.0},
                                                        {23.976, 24000.0 / 1001.0},
                                                        {59.94, 60000.0 / 1001.0},
                                                        {47.952, 48000.0 / 1001.0},
                                                        {30000.0 / 1001.0, 30000.0 / 1001.0},
                                                        {0, 0}};
    // Compared with EXPECT_EQ, without tolerance: the result must be the very same double as the
    // fraction.
    for (const auto& [lue, attendue] : cas) EXPECT_EQ(cadence_exacte(lue), attendue) << lue;
    EXPECT_EQ(cadence_exacte(29.97), double_hex("286b55e253f83d400000000000000000"));  // media-clip-h264.drp
}

TEST(SourceFps, TheClipsOwnRateOrTheFallback) {
    struct Cas {
        Valeur fps;
        double attendu;
    };
    // Text and numbers are both read, with spaces around the text ignored. Empty, unreadable,
    // zero, negative or missing rates all give the fallback of 24.
    const Cas cas[] = {
        {"50", 50},  {"29.97", 29.97}, {" 25 ", 25}, {Valeur(59.94), 59.94}, {"", 24},
        {"abc", 24}, {"0", 24},        {"-25", 24},  {Valeur(), 24},
    };
    for (const auto& c : cas) {
        EXPECT_DOUBLE_EQ(source_fps(clip_fige({{"FPS", c.fps}}), 24.0), c.attendu) << c.fps.texte();
    }
    EXPECT_DOUBLE_EQ(source_fps(clip_fige({}), 30.0), 30.0);  // audio files often have none
}

}  // namespace
}  // namespace vireline::ostravel::resolve
