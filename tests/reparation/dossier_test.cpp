// A folder of rushes: which recordings are to repair, which healthy MOV serves as reference,
// the folder repair with its progress, and the command line.

#include <gtest/gtest.h>

#include <sstream>

#include "app/commande_reparer.h"
#include "app/commandes.h"
#include "atomes_octets.h"
#include "derush/scan.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/reparation/reparer_mov.h"
#include "support/camera_mov.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::reparation {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

std::vector<std::string> relatifs(const std::vector<fs::path>& p, const fs::path& racine) {
    std::vector<std::string> r;
    for (const auto& x : p) r.push_back(fs::relative(x, racine).string());
    return r;
}

TEST(Dossier, RecordingsToRepair) {
    TempDir d;
    write_file(d / "B/P125.MDT", "x");
    write_file(d / "A/P100.mdt", "x");
    write_file(d / "A/P101.MVD", "x");  // extension case ignored
    write_file(d / "A/P102.mdt", "");   // empty: no frame in it
    write_file(d / "A/P103.mdt", "x");  // already repaired
    write_file(d / "A/P103_repare.mov", "x");
    write_file(d / "A/.P104.mdt", "x");        // hidden
    write_file(d / "A/P105.mov", "x");         // healthy
    fs::create_directories(d / "A/P106.mdt");  // a folder, not a recording
    // Phone files: media data without index is a cut-off recording; with its index, a clip.
    const std::string ftyp = test::u32(20) + "ftypqt  " + test::u32(512) + "qt  ";
    write_file(d / "C/IMG_0107.MOV", ftyp + test::u32(5000) + "mdat" + std::string(100, 'x'));
    write_file(d / "C/IMG_0108.MOV", ftyp + test::atome("mdat", "xx") + test::atome("moov", ""));
    write_file(d / "C/GOPR0109.MP4", ftyp + test::atome("mdat", "xx") + test::u32(400) + "moov");  // index cut
    write_file(d / "C/IMG_0107_repare.mov", ftyp + test::u32(5000) + "mdat");
    EXPECT_EQ(relatifs(a_reparer(d.path()), d.path()),
              (std::vector<std::string>{"A/P100.mdt", "A/P101.MVD", "B/P125.MDT", "C/GOPR0109.MP4"}));
}

TEST(Dossier, ReferenceChoice) {
    struct Cas {
        std::vector<std::string> fichiers;
        std::string abime;
        std::string attendu;  // empty: none
        const char* pourquoi;
    };
    const Cas cas[] = {
        {{"C/P130.MOV", "C/P120.MOV"}, "C/P125.mdt", "C/P120.MOV", "tie on distance 5: the name that sorts first"},
        {{"C/P130.MOV", "C/P124.mov"}, "C/P125.mdt", "C/P124.mov", "nearest number"},
        {{"C/P125_repare.mov", "C/P200.MOV"}, "C/P125.mdt", "C/P200.MOV", "never a rebuilt file"},
        {{"C/PROXY/P125.MOV", "D/P900.MOV"}, "C/P125.mdt", "D/P900.MOV", "never a proxy; the whole folder next"},
        {{"C/Prxy/P125.MOV"}, "C/P125.mdt", "", "proxy folders in any case"},
        {{"D/P125.MOV", "C/X999.MOV"}, "C/P125.mdt", "C/X999.MOV", "the damaged file's own folder first"},
        {{"C/.P125.MOV", "C/P125.mp4"}, "C/P125.mdt", "", "hidden files and other extensions are not candidates"},
        {{"C/clip.MOV", "C/P1.MOV"}, "C/P3.mdt", "C/P1.MOV", "a name without digits is number -1"},
        {{"G/GOPR0102.MP4", "G/GOPR0110.MOV"}, "G/GOPR0103.MP4", "G/GOPR0102.MP4", "an MP4 for an MP4"},
        {{"G/IMG_0004.MOV"}, "G/IMG_0005.MOV", "G/IMG_0004.MOV", "never the damaged file itself"},
        {{}, "G/IMG_0005.MOV", "", "the damaged file alone has no reference"},
    };
    for (const Cas& c : cas) {
        TempDir d;
        for (const auto& f : c.fichiers) write_file(d / f, "x");
        write_file(d / c.abime, "x");
        auto ref = reference_pour(d / c.abime, d.path());
        if (c.attendu.empty()) {
            EXPECT_FALSE(ref) << c.pourquoi;
        } else {
            ASSERT_TRUE(ref) << c.pourquoi;
            EXPECT_EQ(*ref, d / c.attendu) << c.pourquoi;
        }
    }
}

TEST(Dossier, WithoutHealthyMovEveryRecordingGetsTheReason) {
    TempDir d;
    write_file(d / "P1.mdt", "x");
    write_file(d / "sub/P2.mvd", "x");
    std::vector<std::tuple<std::size_t, std::size_t, std::string>> appels;
    const auto r = reparer_dossier(
        d.path(), [&](std::size_t k, std::size_t n, const std::string& nom) { appels.emplace_back(k, n, nom); });
    ASSERT_EQ(r.size(), 2u);
    for (const auto& x : r) {
        EXPECT_FALSE(x.ok);
        EXPECT_EQ(x.raison, "aucun MOV sain de la même caméra à côté");
        EXPECT_EQ(en_json(x), (nlohmann::json{{"fichier", x.fichier.string()},
                                              {"ok", false},
                                              {"raison", "aucun MOV sain de la même caméra à côté"}}));
    }
    EXPECT_EQ(appels,
              (std::vector<std::tuple<std::size_t, std::size_t, std::string>>{{0, 2, "P1.mdt"}, {1, 2, "P2.mvd"}}));
}

// A card folder: one healthy clip, one cut-off recording, one recording without any frame. The
// good one is repaired and then found by the sorter's scan; the other is refused; both damaged
// files stay as they were.
TEST(Dossier, FolderRepairAndCommandLine) {
    TempDir d;
    const auto cam = test::camera_mov(d.path(), "P1000120.MOV", {.images = 50, .images_par_paquet = 5});
    test::copier_plage(cam.saine, d / "P1000121.MDT", cam.debut_media, cam.positions_images[23]);
    write_file(d / "P1000122.MDT", std::string(200'000, '\x11'));
    const std::string avant = test::file_fingerprint(d / "P1000121.MDT");

    const auto r = reparer_dossier(d.path());
    ASSERT_EQ(r.size(), 2u);
    ASSERT_TRUE(r[0].ok) << r[0].raison;
    EXPECT_EQ(r[0].resultat->images, 20) << "whole packets only: 22 or 23 frames found, 4 packets of 5 kept";
    EXPECT_EQ(en_json(r[0])["sortie"], (d / "P1000121_repare.mov").string());
    EXPECT_EQ(en_json(r[0])["pistes_son"], 2);
    EXPECT_FALSE(r[1].ok);
    EXPECT_EQ(r[1].raison, "aucune image trouvée : pas de vidéo H.264 dans ce fichier");
    EXPECT_EQ(test::file_fingerprint(d / "P1000121.MDT"), avant);
    EXPECT_FALSE(fs::exists(d / "P1000122_repare.mov"));

    auto clips = derush::find_video_files_recursive(d.path());
    EXPECT_NE(std::find(clips.begin(), clips.end(), d / "P1000121_repare.mov"), clips.end());

    // The command line, in-process: the repaired one is not listed again; the other still fails.
    std::ostringstream out, err;
    EXPECT_EQ(app::commande_reparer({d.path().string()}, out, err), 1);
    EXPECT_EQ(out.str(),
              "P1000122.MDT : impossible à reconstruire — aucune image trouvée : pas de vidéo H.264 "
              "dans ce fichier\n");
    EXPECT_NE(err.str().find("Réparation 1/1 : P1000122.MDT"), std::string::npos);
    fs::remove(d / "P1000122.MDT");
    out.str("");
    EXPECT_EQ(app::commande_reparer({d.path().string()}, out, err), 0);
    EXPECT_EQ(out.str(), "Aucun enregistrement interrompu à réparer dans " + d.path().string() + ".\n");
}

TEST(Dossier, CommandLineOnOneFileWithReference) {
    TempDir d;
    const auto cam = test::camera_mov(d / "ref", "C0001.MOV", {.images = 50, .images_par_paquet = 5});
    test::copier_plage(cam.saine, d / "carte/C0002.MDT", cam.debut_media, cam.positions_images[12]);
    // Through the built executable and the registry entry.
    const auto r = fondation::run({test::vireline_exe().string(), "--reparer", (d / "carte/C0002.MDT").string(),
                                   "--reference", cam.saine.string()});
    EXPECT_EQ(r.returncode, 0) << r.stdout_text << r.stderr_text;
    EXPECT_NE(r.stdout_text.find("C0002.MDT : 10 images gardées (0,4 s), 0 image abîmée remplacée → " +
                                 (d / "carte/C0002_repare.mov").string() + "\n"),
              std::string::npos)
        << r.stdout_text;
    // Without a reference beside it, the file is refused with the reason and status 1.
    test::write_file(d / "seul/C0003.MDT", "x");
    std::ostringstream out, err;
    EXPECT_EQ(app::commande_reparer({(d / "seul/C0003.MDT").string()}, out, err), 1);
    EXPECT_EQ(out.str(), "C0003.MDT : impossible à reconstruire — aucun MOV sain de la même caméra à côté\n");
    EXPECT_EQ(app::commande_reparer({(d / "absent").string()}, out, err), 1);
    // A mistake in the words is a usage error, status 2 as in every mode of the shell.
    EXPECT_EQ(app::commande_reparer({}, out, err), 2) << "the path is required";
    const auto& entrees = app::entrees_commande();
    EXPECT_TRUE(std::any_of(entrees.begin(), entrees.end(), [](const auto& e) { return e.option == "--reparer"; }));
}

}  // namespace
}  // namespace vireline::ostravel::reparation
