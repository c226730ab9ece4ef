// The rows of a fixture folder read by the Linux image reader on its real models are the same,
// key for key and value for value, whether the content reading's frames come from the scoring's
// decode or from one ffmpeg grab per frame.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cache_essai.h"
#include "derush/analyse_clip.h"
#include "derush/ligne.h"
#include "ostravel/modeles/session.h"
#include "ostravel/vision/moteur.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline {
namespace {

namespace fs = std::filesystem;

// A portrait held for 10.5 s with grain that changes every frame: its face dominates, so the eye
// pass and the face-to-camera confirmation run, and each instant has a frame of its own.
fs::path portrait_10s() {
    return test::generated_media("portrait_grain_10s.mp4",
                                 {"-loop", "1", "-i", test::visage_reel("obama.jpg").string(), "-t", "10.5", "-r", "10",
                                  "-vf", "scale=480:-2,noise=alls=12:allf=t", "-pix_fmt", "yuv420p", "-c:v", "libx264",
                                  "-preset", "veryfast", "-bf", "2"});
}

TEST(LignesUnePasse, RealReaderGivesTheSameRowsBothWays) {
    ASSERT_TRUE(ostravel::vision::disponible()) << "the seeded models should load";
    const std::vector<fs::path> clips = {
        portrait_10s(),
        test::visage_reel("short_hamilton_clip.mp4"),
        test::shared_dir() / "realdata" / "camera" / "gopro_karma.mp4",
        test::shared_dir() / "realdata" / "camera" / "apple_iphone6_with-gps.mov",
        test::sharp_moving_clip(2.0),
        test::audio_only_mov(),
    };
    for (const fs::path& clip : clips) {
        SCOPED_TRACE(clip.filename().string());
        const nlohmann::json attendu =
            derush::ligne_en_json(derush::analyser_clip(clip.string(), derush::Saisie::image_par_image));
        const nlohmann::json obtenu =
            derush::ligne_en_json(derush::analyser_clip(clip.string(), derush::Saisie::une_passe));
        EXPECT_EQ(obtenu.dump(), attendu.dump());
        if (clip == clips[0]) {
            // The comparison means something: a face was read, and the long passes ran on it.
            EXPECT_GT(attendu.value("visage", 0.0), 0.2) << attendu.dump();
            EXPECT_TRUE(attendu.value("face_camera", false)) << attendu.dump();
        }
    }
}

// A worker analyses its clips one after another in one process: the reader and its models are
// loaded on first use and every later clip reuses them.
TEST(ModelesParProcessus, ClipsAnalysedOneAfterAnotherReuseTheLoadedModels) {
    const auto lecteur = ostravel::vision::lecteur_actif();
    ASSERT_TRUE(lecteur) << "the seeded models should load";
    const int chargements = ostravel::modeles::chargements_effectues();
    for (const fs::path& clip : {test::sharp_moving_clip(2.0), test::static_clip(2.0), test::dark_clip(2.0)}) {
        SCOPED_TRACE(clip.filename().string());
        const derush::LigneAnalyse ligne = derush::analyser_clip(clip.string());
        EXPECT_TRUE(ligne.error.empty()) << ligne.error;
        EXPECT_FALSE(ligne.contenu_erreur) << *ligne.contenu_erreur;
        EXPECT_TRUE(ligne.empreinte);  // the middle frame went through the reader
        EXPECT_EQ(ostravel::vision::lecteur_actif(), lecteur);
        EXPECT_EQ(ostravel::modeles::chargements_effectues(), chargements);
    }
}

}  // namespace
}  // namespace vireline
