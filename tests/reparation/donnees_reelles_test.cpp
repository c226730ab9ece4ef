// The real cut-off recordings of the shared folder (a GoPro HERO5 and an iPhone 6, each cut inside
// its media data or with its index removed), repaired with their healthy original as reference.
// Each is a prefix of its original, so the original is the exact oracle: every sample that lies
// whole before the cut must come back, bit for bit, in every track. The oracle's index is read by
// ffprobe (edit lists ignored: every sample of the table counts), not by the code under test.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/fichier_brut.h"
#include "ostravel/reparation/reparer_mov.h"
#include "reparation/flux_ffprobe.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::reparation {
namespace {

namespace fs = std::filesystem;

using essai::Flux;
using essai::flux_de;
using essai::octets;
using essai::Paquet;

struct Reel {
    const char* coupe;
    const char* saine;
};

class DonneesReelles : public ::testing::TestWithParam<Reel> {};

TEST_P(DonneesReelles, EverySampleBeforeTheCutComesBackBitExact) {
    const fs::path reel = test::shared_dir() / "realdata";
    const Reel& c = GetParam();
    if (!fs::exists(reel / "truncated" / c.coupe)) GTEST_SKIP() << "shared recordings absent";
    test::TempDir d;
    const fs::path abime = d / c.coupe;
    fs::copy_file(reel / "truncated" / c.coupe, abime);
    const std::string empreinte = test::file_fingerprint(abime);
    const std::uint64_t taille_coupee = fs::file_size(abime);
    const fs::path saine = reel / "camera" / c.saine;

    const Resultat r = reparer(abime, saine);
    EXPECT_EQ(r.sortie, d / (fs::path(c.coupe).stem().string() + "_repare.mov"));
    EXPECT_EQ(test::file_fingerprint(abime), empreinte) << "the damaged file is never changed";
    for (const auto& e : fs::directory_iterator(d.path()))
        EXPECT_NE(e.path().filename().string().front(), '.') << "no temporary file left: " << e.path();

    const auto originaux = flux_de(saine);
    const auto repares = flux_de(r.sortie);
    ASSERT_EQ(repares.size(), originaux.size()) << "every track kept";
    const fondation::FichierBrut f_saine = fondation::FichierBrut::lire(saine);
    const fondation::FichierBrut f_reparee = fondation::FichierBrut::lire(r.sortie);
    std::printf("%s (%s)\n  %-6s %-5s %9s %12s %10s %s\n", c.coupe, c.saine, "piste", "codec", "original",
                "avant coupe", "repris", "identiques");
    for (std::size_t s = 0; s < originaux.size(); ++s) {
        const Flux& o = originaux[s];
        const Flux& n = repares[s];
        EXPECT_EQ(n.etiquette, o.etiquette) << "stream " << s;
        std::size_t entiers = 0;  // samples lying whole in the cut-off file
        for (const Paquet& p : o.paquets)
            if (p.position + p.taille <= taille_coupee) ++entiers;
        std::size_t identiques = 0;
        for (std::size_t k = 0; k < n.paquets.size() && k < o.paquets.size(); ++k)
            if (n.paquets[k].taille == o.paquets[k].taille &&
                octets(f_reparee, n.paquets[k]) == octets(f_saine, o.paquets[k]))
                ++identiques;
        std::printf("  %-6s %-5s %9zu %12zu %10zu %zu\n", o.sorte.c_str(), o.etiquette.c_str(), o.paquets.size(),
                    entiers, n.paquets.size(), identiques);
        EXPECT_EQ(n.paquets.size(), entiers) << o.etiquette << ": every whole sample, nothing more";
        EXPECT_EQ(identiques, n.paquets.size()) << o.etiquette << ": bit-exact";
    }
    for (const std::string& note : r.notes) std::printf("  note : %s\n", note.c_str());
    EXPECT_EQ(r.images, static_cast<std::int64_t>(repares[0].sorte == "video" ? repares[0].paquets.size()
                                                                              : repares[1].paquets.size()));

    // Decoding every picture and sound sample kept raises no error.
    auto decodage = fondation::run({fondation::find_tool("ffmpeg"), "-v", "error", "-i", r.sortie.string(), "-map",
                                    "0:v", "-map", "0:a", "-f", "null", "-"});
    EXPECT_EQ(decodage.returncode, 0);
    EXPECT_EQ(decodage.stderr_text, "") << c.coupe;
}

// Bytes the camera never wrote, in the middle of the iPhone's data (inside a picture chunk): the
// walk stops at the last chunk it can prove, says where, and writes nothing it guessed — every
// sample kept is the original's.
TEST(DonneesReellesAlterees, DataThatLeavesTheLayoutIsNotWritten) {
    const fs::path saine = test::shared_dir() / "realdata" / "camera" / "apple_iphone6_with-gps.mov";
    if (!fs::exists(saine)) GTEST_SKIP() << "shared recordings absent";
    test::TempDir d;
    std::string donnees =
        test::read_file(test::shared_dir() / "realdata" / "truncated" / "iphone6_with-gps_NOMOOV.mov");
    const std::size_t insertion = 200'000;  // inside the fourth picture chunk (189508 to 228174)
    std::string bruit(5000, '\0');
    std::uint32_t x = 12345;
    for (char& c : bruit) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    donnees.insert(insertion, bruit);
    test::write_file(d / "IMG_0002.MOV", donnees);

    const Resultat r = reparer(d / "IMG_0002.MOV", saine);
    ASSERT_FALSE(r.notes.empty());
    EXPECT_NE(r.notes.back().find("ne suivent plus la disposition du fichier de référence"), std::string::npos)
        << r.notes.back();
    const auto originaux = flux_de(saine);
    const auto repares = flux_de(r.sortie);
    ASSERT_EQ(repares.size(), originaux.size());
    const fondation::FichierBrut f_saine = fondation::FichierBrut::lire(saine);
    const fondation::FichierBrut f_reparee = fondation::FichierBrut::lire(r.sortie);
    std::size_t gardes = 0;
    for (std::size_t s = 0; s < originaux.size(); ++s) {
        for (std::size_t k = 0; k < repares[s].paquets.size(); ++k) {
            ASSERT_LT(k, originaux[s].paquets.size());
            EXPECT_LE(originaux[s].paquets[k].position + originaux[s].paquets[k].taille, insertion) << "stream " << s;
            EXPECT_EQ(octets(f_reparee, repares[s].paquets[k]), octets(f_saine, originaux[s].paquets[k]))
                << "stream " << s << " sample " << k;
        }
        gardes += repares[s].paquets.size();
    }
    EXPECT_GT(gardes, 200u) << "what lies before the foreign bytes is kept";
    auto decodage = fondation::run({fondation::find_tool("ffmpeg"), "-v", "error", "-i", r.sortie.string(), "-map",
                                    "0:v", "-map", "0:a", "-f", "null", "-"});
    EXPECT_EQ(decodage.stderr_text, "");
}

INSTANTIATE_TEST_SUITE_P(Coupes, DonneesReelles,
                         ::testing::Values(Reel{"gopro_karma_CUT50pct.mp4", "gopro_karma.mp4"},
                                           Reel{"gopro_karma_NOMOOV.mp4", "gopro_karma.mp4"},
                                           Reel{"iphone6_with-gps_CUT60pct.mov", "apple_iphone6_with-gps.mov"},
                                           Reel{"iphone6_with-gps_NOMOOV.mov", "apple_iphone6_with-gps.mov"}),
                         [](const ::testing::TestParamInfo<Reel>& info) {
                             std::string nom = fs::path(info.param.coupe).stem().string();
                             for (char& c : nom)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return nom;
                         });

}  // namespace
}  // namespace vireline::ostravel::reparation
