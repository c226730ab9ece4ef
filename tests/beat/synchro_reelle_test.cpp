// Synchronisation of real sound re-recorded as a second camera would (other start, other gain,
// room noise, a clock drift, band-limited; one stamped with a start timecode): the offset within
// half a frame, sure of itself. A real loop played over and over fits one offset per loop: then
// the answer is the right one or said to be ambiguous, never another one given as sure.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ostravel/multicam/sync.h"
#include "support/media.h"
#include "support/musique_synthetique.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::multicam {
namespace {

struct CasReel {
    std::string nom;
    std::string source;  // inside the shared real data
    double debut_s;      // the truth: where the camera's first sample falls on the source
    double duree_s;
    double gain_db;
    double derive_ppm;
    std::string timecode;
};

class SynchroReelle : public ::testing::TestWithParam<CasReel> {};

TEST_P(SynchroReelle, OffsetWithinHalfAFrameAndSure) {
    const CasReel c = GetParam();
    const auto source = test::shared_dir() / "realdata" / c.source;
    if (!std::filesystem::exists(source)) GTEST_SKIP() << source << " is missing";
    const auto camera = test::generated_media(
        c.nom + (c.timecode.empty() ? ".wav" : ".mov"),
        test::arguments_reenregistrement(source.string(), c.debut_s, c.duree_s, c.gain_db, c.derive_ppm, c.timecode));
    const SyncSet set = sync_files(source.string(), std::vector<std::string>{camera.string()});
    ASSERT_EQ(set.results.count(camera.string()), 1u) << (set.failures.empty() ? "" : set.failures.begin()->second);
    const SyncResult& r = set.results.at(camera.string());
    EXPECT_NEAR(r.offset, c.debut_s, 0.020);
    EXPECT_FALSE(r.ambiguous()) << "runner-up " << r.runner_up_offset << " scored " << r.runner_up_score << " against "
                                << r.score;
}

INSTANTIATE_TEST_SUITE_P(
    Parole, SynchroReelle,
    ::testing::Values(CasReel{"jfk_camera_apres", "speech/whisper_jfk.flac", 1.73, 9.0, -8.0, 80.0, ""},
                      CasReel{"jfk_camera_avant_tc", "speech/whisper_jfk.flac", -1.2, 12.0, 5.0, -60.0, "10:00:00:00"},
                      CasReel{"librivox_camera", "speech/librivox/sense_and_sensibility_01_austen_64kb-0870.wav", 0.85,
                              6.0, -4.0, 100.0, ""}),
    [](const auto& info) { return info.param.nom; });

TEST(SynchroReelle, ARealLoopPlayedFourTimesIsRightOrAmbiguous) {
    const auto loop = test::shared_dir() / "realdata" / "audio" / "essentia_hiphop_TBPM92.mp3";
    if (!std::filesystem::exists(loop)) GTEST_SKIP() << loop << " is missing";
    const auto reference = test::generated_media(
        "boucle_hiphop_x4.wav", {"-stream_loop", "3", "-i", loop.string(), "-ac", "1", "-c:a", "pcm_s16le"});
    const auto camera = test::generated_media(
        "boucle_hiphop_camera.wav", test::arguments_reenregistrement(reference.string(), 2.35, 12.0, -6.0, 50.0));
    const SyncResult r =
        sync_files(reference.string(), std::vector<std::string>{camera.string()}).results.at(camera.string());
    const bool right = std::abs(r.offset - 2.35) <= 0.020;
    EXPECT_TRUE(right || r.ambiguous()) << "sure of a wrong offset: " << r.offset << " (score " << r.score
                                        << ", runner-up " << r.runner_up_offset << " at " << r.runner_up_score << ")";
    // The loop is 5.28 s: whatever is chosen is one of its fits.
    EXPECT_NEAR(std::remainder(r.offset - 2.35, 5.28), 0.0, 0.03) << r.offset;
}

}  // namespace
}  // namespace vireline::ostravel::multicam
