// The real cut-off recordings of the shared folder, each with its healthy original as reference.
// Neither camera writes what the repair needs. Both record AAC sound, which has no common sample
// size: the sound blocks between packets cannot be measured from the reference, so the repair
// refuses it before anything is written. Beyond that:
// - the GoPro HERO5 opens its frames with access unit delimiters: the frame search alone finds
//   them (but its AAC sound and telemetry would stick to the frames);
// - the iPhone 6 writes H.264 without access unit delimiters: no frame could be found at all.

#include <gtest/gtest.h>

#include <cctype>

#include "ostravel/reparer_mov.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::reparer_mov {
namespace {

namespace fs = std::filesystem;

struct Reel {
    const char* coupe;
    const char* saine;
    const char* raison;
    bool delimiteurs;  // whether the camera opens its frames with access unit delimiters
};

class DonneesReelles : public ::testing::TestWithParam<Reel> {};

TEST_P(DonneesReelles, RefusedWithTheExactReason) {
    const fs::path reel = test::shared_dir() / "realdata";
    const Reel& c = GetParam();
    if (!fs::exists(reel / "truncated" / c.coupe)) GTEST_SKIP() << "shared recordings absent";
    test::TempDir d;
    const fs::path abime = d / c.coupe;
    fs::copy_file(reel / "truncated" / c.coupe, abime);
    const auto taille = fs::file_size(abime);
    try {
        reparer(abime, reel / "camera" / c.saine);
        FAIL() << c.coupe << " was rebuilt";
    } catch (const ReparationImpossible& e) {
        EXPECT_STREQ(e.what(), c.raison) << c.coupe;
    }
    if (c.delimiteurs) {
        EXPECT_GT(images(abime, Disposition{}).size(), 100u);
    } else {
        try {
            images(abime, Disposition{});
            FAIL() << c.coupe << ": frames found";
        } catch (const ReparationImpossible& e) {
            EXPECT_STREQ(e.what(), "aucune image trouvée : pas de vidéo H.264 dans ce fichier");
        }
    }
    EXPECT_EQ(fs::file_size(abime), taille);
    std::vector<fs::path> restes;
    for (const auto& e : fs::directory_iterator(d.path())) restes.push_back(e.path());
    EXPECT_EQ(restes, std::vector<fs::path>{abime}) << "a refusal leaves nothing behind";
}

constexpr const char* SON_COMPRESSE =
    "le son du fichier de référence est compressé (blocs de taille variable) : les images ne peuvent pas être "
    "séparées du son";

INSTANTIATE_TEST_SUITE_P(Coupes, DonneesReelles,
                         ::testing::Values(Reel{"gopro_karma_CUT50pct.mp4", "gopro_karma.mp4", SON_COMPRESSE, true},
                                           Reel{"gopro_karma_NOMOOV.mp4", "gopro_karma.mp4", SON_COMPRESSE, true},
                                           Reel{"iphone6_with-gps_CUT60pct.mov", "apple_iphone6_with-gps.mov",
                                                SON_COMPRESSE, false},
                                           Reel{"iphone6_with-gps_NOMOOV.mov", "apple_iphone6_with-gps.mov",
                                                SON_COMPRESSE, false}),
                         [](const ::testing::TestParamInfo<Reel>& info) {
                             std::string nom = fs::path(info.param.coupe).stem().string();
                             for (char& c : nom)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return nom;
                         });

}  // namespace
}  // namespace vireline::ostravel::reparer_mov
