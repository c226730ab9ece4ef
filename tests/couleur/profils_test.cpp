// Which log a rush was filmed in, from the signatures in its metadata.

#include <fstream>

#include <gtest/gtest.h>

#include "ostravel/couleur/profils.h"
#include "support/temp_dir.h"

namespace couleur = vireline::ostravel::couleur;
namespace fs = std::filesystem;

namespace {

TEST(ProfilDuRush, SignaturesDecideInTableOrder) {
    struct Cas {
        const char* octets;
        const char* cle;
    };
    // Several signatures contain a shorter one: "F-Log2 C" holds both "F-Log2" and "F-Log", and
    // "s-log3-cine" holds "s-log3". These rows fail if the shorter signature is ever tried before
    // the longer one.
    const Cas cas[] = {
        {"<CaptureGamma>V-Log</CaptureGamma>", "vlog"},
        {"<CaptureGamma>HLG</CaptureGamma> V-Log", "video"},  // the declared gamma wins
        {"CaptureGammaEquation=\"s-log3-cine\"", "slog3cine"},
        {"CaptureGammaEquation=\"s-log3\"", "slog3"},
        {"Canon Log 3", "clog3"},
        {"F-Log2 C", "flog2c"},
        {"F-Log2", "flog2"},
        {"F-Log", "flog"},
        {"D-Log M", "dlogm"},
        {"D-Log", "dlog"},
        {"Apple Log", "applelog"},
        {"N-Log", "nlog"},
        {"ARRI LogC4", "logc4"},
        {"Log3G10", "log3g10"},
        {"s-gamut3.cine", "video"},  // letter case counts
        {"nothing here", "video"},
    };
    vireline::test::TempDir dossier;
    int n = 0;
    for (const auto& c : cas) {
        const fs::path f = dossier / ("r" + std::to_string(++n) + ".mov");
        // The explicit length of 4 keeps the leading zero bytes; built from the bare literal, the
        // string would stop at the first zero and be empty.
        vireline::test::write_file(f, std::string("\0\0\0\x10", 4) + "ftypqt  " + c.octets);
        EXPECT_EQ(couleur::profil_du_rush(f), c.cle) << c.octets;
    }
}

TEST(ProfilDuRush, SonySidecarAndRebuiltRushes) {
    vireline::test::TempDir dossier;
    const fs::path rush = dossier / "carte" / "C0001.MP4";
    vireline::test::write_file(rush, "no signature");
    EXPECT_EQ(couleur::profil_du_rush(rush), "video");
    // The rush itself is unchanged since the previous check, so the new answer can only come from
    // the XML file beside it.
    vireline::test::write_file(dossier / "carte" / "C0001M01.XML", "<CaptureGammaEquation value=\"s-log3-cine\"/>");
    EXPECT_EQ(couleur::profil_du_rush(rush), "slog3cine");

    // A rebuilt recording takes the profile of its nearest-numbered sister of the same extension.
    vireline::test::write_file(dossier / "jour" / "a" / "P1000010.MOV", "<CaptureGamma>V-Log</CaptureGamma>");
    // Number 90 is 79 away from the rebuilt rush's 11, while number 10 is only 1 away, so V-Log
    // must win over Apple Log.
    vireline::test::write_file(dossier / "jour" / "a" / "P1000090.MOV", "Apple Log");
    vireline::test::write_file(dossier / "jour" / "a" / "P1000012.MP4", "F-Log");     // other extension
    vireline::test::write_file(dossier / "jour" / "PRXY" / "P1000011.MOV", "D-Log");  // proxy
    // The rebuilt file sits in folder b and its sister in folder a, so the search has to reach
    // across sibling folders. The proxy carries exactly the same number, 11, and must still lose
    // to number 10.
    const fs::path repare = dossier / "jour" / "b" / "P1000011_repare.MOV";
    vireline::test::write_file(repare, "rebuilt");
    EXPECT_EQ(couleur::profil_du_rush(repare), "vlog");
}

// A phone writes its moov (and the log declaration in it) after the media data.
TEST(ProfilDuRush, MetadataBoxesAfterTheFirst24MegabytesAreRead) {
    vireline::test::TempDir dossier;
    const fs::path f = dossier / "IMG_0001.MOV";
    {
        std::ofstream o(f, std::ios::binary);
        // Writes one box: a big-endian 32-bit size that counts the 8-byte header, the four-letter
        // type, then the payload. A payload shorter than announced is completed by seeking.
        auto boite = [&](const std::string& nom, std::uint64_t taille_charge, const std::string& charge) {
            const std::uint64_t t = 8 + taille_charge;
            const char tete[8] = {char(t >> 24), char(t >> 16), char(t >> 8), char(t), nom[0], nom[1], nom[2], nom[3]};
            o.write(tete, 8);
            o << charge;
            if (charge.size() < taille_charge) {
                // Seeking past the end adds nothing by itself; the gap becomes part of the file
                // only when a later box is written after it.
                o.seekp(static_cast<std::streamoff>(taille_charge - charge.size()), std::ios::cur);
            }
        };
        // The literal becomes a std::string that ends at its first zero, so 4 bytes are written
        // and the other 4 are skipped by the seek.
        boite("ftyp", 8, "qt  \0\0\0\0");
        boite("mdat", 25'000'000, "");  // sparse: nothing written
        const std::string udta = "....com.apple.quicktime.cinematic Apple Log";
        boite("moov", udta.size(), udta);
    }
    // Guards the premise: were the file no longer than the first bytes read, the next check would
    // prove nothing about boxes further on.
    ASSERT_GT(fs::file_size(f), couleur::OCTETS_DEBUT);
    EXPECT_EQ(couleur::profil_du_rush(f), "applelog");
    // A signature lying in the media data past the first bytes is not a declaration.
    const fs::path g = dossier / "autre.MOV";
    {
        std::ofstream o(g, std::ios::binary);
        o.write(
            "\0\0\0\x10"
            "ftypqt  \0\0\0\0",
            16);
        // The size covers the 25,000,000 skipped bytes plus 9 for the text and 91 spaces, so this
        // box ends exactly at the end of the file.
        const std::uint64_t t = 8 + 25'000'100;
        const char tete[8] = {char(t >> 24), char(t >> 16), char(t >> 8), char(t), 'm', 'd', 'a', 't'};
        o.write(tete, 8);
        o.seekp(25'000'000, std::ios::cur);
        o << "Apple Log" << std::string(91, ' ');
    }
    // The text lies about as far into the file as in the first case; what differs is the enclosing
    // box, mdat instead of moov.
    EXPECT_EQ(couleur::profil_du_rush(g), "video");
}

TEST(ProfilsCamera, TwentyLogsWithALutAndFourWithout) {
    ASSERT_EQ(couleur::profils_logs().size(), 20u);
    int propres = 0;
    for (const auto& p : couleur::profils_logs())
        if (p.lut_propre) {
            ++propres;
            // A profile's own LUT path is derived from its key, so renaming a key means renaming
            // its .cube file too.
            EXPECT_EQ(p.lut, "Vireline/Vireline " + p.cle + ".cube");
        }
    // The 3 remaining profiles of the 20 point to a LUT from elsewhere, as llog does below.
    EXPECT_EQ(propres, 17);
    EXPECT_EQ(couleur::nom_du_log("dlogm"), "DJI D-Log M");
    EXPECT_TRUE(couleur::est_sans_lut("gplog"));
    EXPECT_EQ(couleur::profil_camera("llog")->lut, "Leica/Leica L-Log to Rec.709 Gamma 2.4.cube");
}

}  // namespace
