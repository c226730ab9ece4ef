// The diagnostic's face check on a real clip, and when it runs.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "app/diagnostic.h"
#include "cache_essai.h"
#include "ostravel/fondation/ffmpeg.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::app {
namespace {

const VerificationClip& verification_visages() {
    static const std::vector<VerificationClip> v = verifications_clip();
    for (const auto& x : v) {
        if (x.nom == "visages") return x;
    }
    throw std::runtime_error("pas de vérification « visages »");
}

// Five seconds of the photo of Obama and Biden side by side.
std::string clip_deux_visages() {
    return test::generated_media("two_people_5s.mp4", {"-loop", "1", "-i", test::visage_reel("two_people.jpg").string(),
                                                       "-t", "5", "-r", "5", "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2",
                                                       "-pix_fmt", "yuv420p", "-c:v", "libx264"})
        .string();
}

TEST(DiagnosticVisages, CountsTheFingerprintsOfTwoFramesOfTheClip) {
    struct Cas {
        std::string clip;
        std::string ligne;
    } cas[] = {
        // Two faces on each of the frames at 1.75 s and 3.25 s.
        {clip_deux_visages(), "diagnostic visages : 4 empreintes sur 2 images\n"},
        // At 1.75 s and 3.25 s the Hamilton excerpt shows a face in profile before a blurred
        // room: no clearly visible face.
        {test::visage_reel("short_hamilton_clip.mp4").string(), "diagnostic visages : 0 empreintes sur 2 images\n"},
    };
    for (const Cas& c : cas) {
        std::ostringstream out;
        EXPECT_EQ(diagnostic({c.clip}, out, {{"composant", [] {}}}, {verification_visages()}), 0);
        EXPECT_EQ(out.str(), "diagnostic OK      composant\n" + c.ligne + "diagnostic échecs=0\n");
    }
}

TEST(DiagnosticVisages, SkippedWhenAComponentFailedAndCountedWhenItFails) {
    const std::string clip = test::visage_reel("short_hamilton_clip.mp4").string();
    std::ostringstream saute;
    EXPECT_EQ(
        diagnostic({clip}, saute, {{"cassé", [] { throw std::runtime_error("absent"); }}}, {verification_visages()}),
        1);
    EXPECT_EQ(saute.str().find("diagnostic visages"), std::string::npos);

    // Options are not files; without a file no check runs.
    std::ostringstream sans;
    EXPECT_EQ(diagnostic({"--verbeux"}, sans, {}, {verification_visages()}), 0);
    EXPECT_EQ(sans.str(), "diagnostic échecs=0\n");

    // A clip that is not there gives no frame: 0 fingerprints, which is a result, not a failure.
    std::ostringstream vide;
    EXPECT_EQ(diagnostic({(test::shared_dir() / "absent.mp4").string()}, vide, {}, {verification_visages()}), 0);
    EXPECT_NE(vide.str().find("diagnostic visages : 0 empreintes sur 2 images"), std::string::npos);

    std::ostringstream echec;
    const VerificationClip cassee{"visages",
                                  [](const std::string&) -> std::string { throw std::runtime_error("modèle absent"); }};
    EXPECT_EQ(diagnostic({clip}, echec, {}, {cassee}), 1);
    EXPECT_EQ(echec.str(), "diagnostic ÉCHEC   visages : modèle absent\ndiagnostic échecs=1\n");
}

TEST(DiagnosticVisages, TheExecutableLoadsTheModelsAndRunsTheCheck) {
    // The child inherits the seeded cache. Other components of the build may fail here
    // (and then the check is rightly skipped), so only the lines of this feature are read.
    ostravel::fondation::RunOptions options;
    const auto r =
        ostravel::fondation::run({test::vireline_exe().string(), "--diagnostic", clip_deux_visages()}, options);
    const std::string sortie = r.stdout_text + r.stderr_text;
    EXPECT_NE(sortie.find("diagnostic OK      visages (détection et empreintes)"), std::string::npos) << sortie;
    EXPECT_NE(sortie.find("diagnostic OK      lecture du contenu des images"), std::string::npos) << sortie;
    if (sortie.find("ÉCHEC") == std::string::npos) {
        EXPECT_NE(sortie.find("diagnostic visages : 4 empreintes sur 2 images"), std::string::npos) << sortie;
    }
}

}  // namespace
}  // namespace vireline::app
