// The source-time helper: where an item sits in its file, in seconds from the file's first
// frame, and back to append frames, on generated clips placed by the simulator.

#include <gtest/gtest.h>

#include "clips_test_support.h"
#include "ostravel/resolve/simulateur.h"
#include "ostravel/resolve/temps_source.h"

namespace vireline::ostravel::resolve {
namespace {

namespace fs = std::filesystem;

struct Cas {
    const char* nom;
    fs::path fichier;
    std::string cadence_timeline;
    double in_s, out_s;  // asked
    const char* piste;   // where the item is read
    double attendu_in_s, attendu_out_s;
};

// Seconds → append frames → placed item → seconds again: the file's start timecode adds
// nothing, a 50 fps clip counts in 50 on a 25 fps timeline, a sound-only clip counts in the
// rate it was imported at while its item's left offset counts in the timeline's.
TEST(SourceSeconds, RoundTripThroughAnAppend) {
    const Cas cas[] = {
        {"stamped 10:00:00:00", test::clip_timecode("25", "10:00:00:00", 2.0, false), "25", 0.4, 1.2, "video", 0.4,
         1.2},
        {"50 fps in 25", test::clip_timecode("50", "00:00:00:00", 2.0, false), "25", 0.5, 1.3, "video", 0.5, 1.3},
        {"50 fps stamped, in 25", test::clip_timecode("50", "10:00:00:00", 2.0, false), "25", 0.02, 0.5, "video", 0.02,
         0.5},
        {"sound only", test::son_wav(3.0), "25", 1.0, 2.2, "audio", 1.0, 2.2},
        {"sound only, 24 in 23.976", test::son_wav(3.0), "23.976", 0.5, 1.5, "audio", 0.5, 1.5},
        // The end of the file: an endFrame may not reach the frame count (one frame kept back).
        {"to the end", test::clip_timecode("25", "00:00:00:00", 2.0, false), "25", 1.0, 2.0, "video", 1.0, 1.96},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Simulateur sim;
        Project projet = sim.scriptapp().GetProjectManager().CreateProject("P");
        // A sound-only file counts at the project's rate when imported: 24 for the 23.976 case.
        const bool vingt_quatre = c.cadence_timeline == std::string("23.976");
        ASSERT_TRUE(projet.SetSetting("timelineFrameRate", vingt_quatre ? "24" : c.cadence_timeline));
        MediaPool pool = projet.GetMediaPool();
        MediaPoolItem clip = pool.ImportMedia({c.fichier.string()}).at(0);
        if (vingt_quatre) {
            ASSERT_TRUE(projet.SetSetting("timelineFrameRate", c.cadence_timeline));
        }
        const double tl_fps = *Valeur(c.cadence_timeline).nombre();
        auto frames = append_frames(clip, c.in_s, c.out_s, tl_fps);
        ASSERT_TRUE(frames);
        Timeline t = pool.CreateEmptyTimeline("T");
        AppendRecord r{clip, frames->startFrame, frames->endFrame, {}, {}, {}};
        ASSERT_TRUE(pool.AppendToTimeline({r}).at(0));
        TimelineItem item = t.GetItemListInTrack(c.piste, 1).at(0);
        const SourceSeconds s = source_seconds(item, tl_fps, c.piste);
        EXPECT_FALSE(s.retimed);
        // Within the timeline's frame (a sound item's offset is rounded down to it).
        EXPECT_NEAR(s.in_s, c.attendu_in_s, 1.0 / tl_fps) << frames->startFrame;
        EXPECT_NEAR(s.out_s, c.attendu_out_s, 1.0 / tl_fps) << frames->endFrame;
        EXPECT_LT(s.in_s, s.out_s);
    }
}

TEST(SourceSeconds, ExactOnPictureItems) {
    Simulateur sim;
    Project projet = sim.scriptapp().GetProjectManager().CreateProject("P");
    ASSERT_TRUE(projet.SetSetting("timelineFrameRate", "25"));
    MediaPool pool = projet.GetMediaPool();
    MediaPoolItem clip = pool.ImportMedia({test::clip_timecode("50", "10:00:00:00", 2.0, false).string()}).at(0);
    Timeline t = pool.CreateEmptyTimeline("T");
    ASSERT_TRUE(pool.AppendToTimeline({AppendRecord{clip, 37, 81, {}, {}, {}}}).at(0));
    const SourceSeconds s = source_seconds(t.GetItemListInTrack("video", 1).at(0), 25.0);
    EXPECT_DOUBLE_EQ(s.in_s, 37 / 50.0);  // not 36000.74: the timecode is not the file's origin
    EXPECT_DOUBLE_EQ(s.out_s, 81 / 50.0);
}

// A retimed item (builds that offer SetSpeed): the true source span, not the warped offset.
TEST(SourceSeconds, RetimedItemsGiveTheirTrueSource) {
    Simulateur::Options o;
    o.version = "21.1";
    Simulateur sim(o);
    Project projet = sim.scriptapp().GetProjectManager().CreateProject("P");
    ASSERT_TRUE(projet.SetSetting("timelineFrameRate", "25"));
    MediaPool pool = projet.GetMediaPool();
    MediaPoolItem clip = pool.ImportMedia({test::clip_timecode("25", "00:00:00:00", 2.0, false).string()}).at(0);
    Timeline t = pool.CreateEmptyTimeline("T");
    TimelineItem item = pool.AppendToTimeline({AppendRecord{clip, 10, 30, {}, {}, {}}}).at(0);
    ASSERT_TRUE(item.offre("SetSpeed"));
    Dict vitesse;
    vitesse[Cle("Percentage")] = 50.0;
    vitesse[Cle("RippleTimeline")] = true;
    ASSERT_TRUE(item.SetSpeed(vitesse));
    EXPECT_EQ(item.GetDuration(), 40);
    EXPECT_EQ(item.GetLeftOffset(), 20);  // warped
    const SourceSeconds s = source_seconds(item, 25.0);
    EXPECT_TRUE(s.retimed);
    EXPECT_DOUBLE_EQ(s.in_s, 0.4);
    EXPECT_DOUBLE_EQ(s.out_s, 1.2);
}

TEST(AppendFrames, FileRelativeInTheClipsRateAndInsideTheFile) {
    struct CasFrames {
        Valeur fps, frames;
        double in_s, out_s;
        std::optional<std::pair<std::int64_t, std::int64_t>> attendu;
    };
    const CasFrames cas[] = {
        {"50", "150", 0.5, 1.3, std::pair<std::int64_t, std::int64_t>{25, 65}},
        {"", "100", 1.0, 2.0, std::pair<std::int64_t, std::int64_t>{25, 50}},   // no rate: the timeline's (25)
        {"25", "50", 1.0, 2.0, std::pair<std::int64_t, std::int64_t>{25, 49}},  // kept below the frame count
        {"25", "50", -0.5, 0.4, std::pair<std::int64_t, std::int64_t>{0, 10}},
        {"25", "50", 2.5, 3.0, std::nullopt},                                 // past the file
        {"25", "", 1.0, 3.0, std::pair<std::int64_t, std::int64_t>{25, 75}},  // unknown length: as asked
    };
    for (const auto& c : cas) {
        auto r = append_frames(test::clip_fige({{"FPS", c.fps}, {"Frames", c.frames}}), c.in_s, c.out_s, 25.0);
        ASSERT_EQ(r.has_value(), c.attendu.has_value()) << c.in_s;
        if (r) {
            EXPECT_EQ(r->startFrame, c.attendu->first) << c.in_s;
            EXPECT_EQ(r->endFrame, c.attendu->second) << c.in_s;
        }
    }
}

}  // namespace
}  // namespace vireline::ostravel::resolve
