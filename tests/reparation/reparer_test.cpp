// Repair of whole recordings: a camera-like MOV made at test time is cut off, rebuilt and
// compared with the original frame by frame.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "ostravel/beat/media_info.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/reparation/mp4atomes.h"
#include "ostravel/reparation/reparer_mov.h"
#include "support/camera_mov.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::reparation {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct Flux {
    std::string cadence;
    std::int64_t images = 0;
    int pistes_son = 0;
};

Flux sonder(const fs::path& f) {
    auto r = fondation::run({fondation::find_tool("ffprobe"), "-v", "error", "-count_frames", "-show_entries",
                             "stream=codec_type,r_frame_rate,nb_read_frames", "-of", "csv=p=0", f.string()});
    Flux flux;
    std::istringstream in(r.stdout_text);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("video", 0) == 0) {
            auto a = l.find(','), b = l.find(',', a + 1);
            flux.cadence = l.substr(a + 1, b - a - 1);
            flux.images = std::stoll(l.substr(b + 1));
        } else if (l.rfind("audio", 0) == 0) {
            ++flux.pistes_son;
        }
    }
    return flux;
}

class Reparation : public ::testing::Test {
protected:
    TempDir dossier{"vireline_reparation_"};
};

// The original recording, its raw data cut off after 7 of its 10 packets plus part of the 8th,
// rebuilt with the original as reference.
TEST_F(Reparation, CutOffRecordingGivesTheOriginalFramesRateAndSound) {
    const auto cam = test::camera_mov(dossier.path(), "P1000120.MOV", {.images = 50, .images_par_paquet = 5});
    const std::uint64_t coupure = cam.positions_images[37] + cam.tailles_images[37] / 2;
    const fs::path mdt = dossier / "P1000121.MDT";
    test::copier_plage(cam.saine, mdt, cam.debut_media, coupure);
    const std::string empreinte = test::file_fingerprint(mdt);

    // The index alone keeps the frames bit for bit.
    const std::string saines = test::read_file(cam.saine);
    const Disposition d = disposition(saines);
    EXPECT_EQ(d.images_par_paquet, 5u);
    EXPECT_EQ(d.pistes_son, 2u);
    EXPECT_EQ(d.octets_son_par_paquet, cam.octets_son_par_paquet);
    EXPECT_EQ(d.octets_repere, 4u);
    auto trouvees = images(mdt, d);
    ASSERT_GE(trouvees.size(), 37u);
    for (std::size_t i = 0; i < 37; ++i) {
        EXPECT_EQ(trouvees[i].position, cam.positions_images[i] - cam.debut_media) << i;
        EXPECT_EQ(trouvees[i].taille, cam.tailles_images[i]) << i;
    }
    trouvees.resize(35);
    const fs::path index = dossier / "index.MOV";
    ecrire_mov(mdt, index, saines, trouvees, blocs_son(trouvees, d, fs::file_size(mdt)));
    const auto originales = test::framemd5_video(cam.saine);
    const auto reconstruites = test::framemd5_video(index);
    ASSERT_EQ(reconstruites.size(), 35u);
    EXPECT_TRUE(std::equal(reconstruites.begin(), reconstruites.end(), originales.begin()));
    for (int k = 0; k < 2; ++k) {
        const std::string son = test::son_decode(index, k);
        EXPECT_EQ(son.size(), 35u * 1920 * 4) << "one packet's sound per packet kept";
        EXPECT_EQ(son, test::son_decode(cam.saine, k).substr(0, son.size())) << "sound track " << k;
    }

    // The whole repair.
    const Resultat r = reparer(mdt, cam.saine);
    EXPECT_EQ(r.images, 35);
    EXPECT_DOUBLE_EQ(r.secondes, 35 / 25.0);
    EXPECT_EQ(r.abimees, 0);
    EXPECT_EQ(r.pistes_son, 2);
    EXPECT_EQ(r.sortie, dossier / "P1000121_repare.mov");
    const Flux f = sonder(r.sortie);
    EXPECT_EQ(f.cadence, "25/1");
    EXPECT_EQ(f.images, 35);
    EXPECT_EQ(f.pistes_son, 2);
    EXPECT_NEAR(beat::probe_duration(r.sortie.string()), 1.4, 0.05);
    EXPECT_EQ(test::file_fingerprint(mdt), empreinte) << "the damaged file is never changed";
    EXPECT_FALSE(fs::exists(dossier / "P1000121_repare_index.MOV"));
    for (const auto& e : fs::directory_iterator(dossier.path()))
        EXPECT_NE(e.path().filename().string().front(), '.') << "no temporary file left: " << e.path();

    // The sorter's scan finds the rebuilt file like any clip; a second repair refuses to overwrite.
    const auto clips = beat::find_video_files(dossier.path());
    EXPECT_NE(std::find(clips.begin(), clips.end(), r.sortie), clips.end());
    EXPECT_THROW(reparer(mdt, cam.saine), ReparationImpossible);
    EXPECT_TRUE(a_reparer(dossier.path()).empty());
}

// Frames whose data cannot be decoded are replaced by the previous one: same frame count, counted
// as damaged.
TEST_F(Reparation, UndecodableFramesAreReplacedAndCounted) {
    const auto cam = test::camera_mov(dossier.path(), "P1000200.MOV", {.images = 50, .images_par_paquet = 5});
    std::string data = test::read_file(cam.saine).substr(cam.debut_media, cam.fin_media - cam.debut_media);
    // The unit after the delimiter claims 16 MiB: still a frame start for the search, but no
    // decoder can split it into units.
    for (int k : {7, 8, 31}) {
        const std::size_t p = cam.positions_images[k] - cam.debut_media + 6;
        data.replace(p, 4, std::string("\x00\xff\xff\xff", 4));
    }
    test::write_file(dossier / "P1000201.MDT", data);
    const Resultat r = reparer(dossier / "P1000201.MDT", cam.saine);
    EXPECT_EQ(r.images, 50);
    EXPECT_EQ(r.abimees, 3);
    EXPECT_EQ(sonder(r.sortie).images, 50);
}

// Only whole packets are kept, unless the recording holds less than one.
TEST_F(Reparation, WholePacketsAndHealthyFileWithItselfAsReference) {
    const auto cam = test::camera_mov(dossier.path(), "P1000300.MOV", {.images = 50, .images_par_paquet = 5});
    struct Cas {
        const char* nom;
        std::uint64_t fin;  // end of the copied data
        std::int64_t images;
        const char* pourquoi;
    };
    const Cas cas[] = {
        {"P1000301.MDT", cam.positions_images[12] + cam.tailles_images[12] + 4, 10, "2.5 packets keep 2"},
        {"P1000302.MDT", cam.positions_images[3] + cam.tailles_images[3], 4, "under one packet keeps all"},
        {"P1000303.MDT", cam.fin_media, 50, "the whole data of the healthy file"},
    };
    for (const Cas& c : cas) {
        test::copier_plage(cam.saine, dossier / c.nom, cam.debut_media, c.fin);
        const Resultat r = reparer(dossier / c.nom, cam.saine);
        EXPECT_EQ(r.images, c.images) << c.pourquoi;
        EXPECT_EQ(r.abimees, 0) << c.pourquoi;
        EXPECT_EQ(sonder(r.sortie).images, c.images) << c.pourquoi;
    }
    // The healthy file cut at the end of its mdat (ftyp and mdat header kept), itself as reference.
    test::copier_plage(cam.saine, dossier / "P1000304.MOV", 0, cam.fin_media);
    const Resultat r = reparer(dossier / "P1000304.MOV", cam.saine);
    EXPECT_EQ(r.images, 50);
    EXPECT_EQ(r.abimees, 0);
    EXPECT_EQ(r.pistes_son, 2);
}

// A re-encode that fails (ffmpeg replaced through the tool search's environment variable by a
// stand-in that exits with an error) leaves the folder exactly as it was: no index file, no
// partial output, the recording untouched.
TEST_F(Reparation, FailedReencodeLeavesTheFolderAsItWas) {
    const auto cam = test::camera_mov(dossier.path(), "P1000400.MOV", {.images = 20, .images_par_paquet = 5});
    test::copier_plage(cam.saine, dossier / "P1000401.MDT", cam.debut_media, cam.fin_media);
    const fs::path echec = dossier / "outils" / "ffmpeg";
    test::write_file(echec, "#!/bin/sh\necho 'ffmpeg en panne' >&2\nexit 1\n");
    ::chmod(echec.c_str(), 0755);
    auto contenu = [&] {
        std::vector<std::pair<std::string, std::string>> fichiers;
        for (const auto& e : fs::directory_iterator(dossier.path()))
            if (e.is_regular_file())
                fichiers.emplace_back(e.path().filename().string(), test::file_fingerprint(e.path()));
        std::sort(fichiers.begin(), fichiers.end());
        return fichiers;
    };
    const auto avant = contenu();
    ::setenv("OSTRAVEL_FFMPEG", echec.c_str(), 1);
    struct Retablir {
        ~Retablir() { ::unsetenv("OSTRAVEL_FFMPEG"); }
    } retablir;
    try {
        reparer(dossier / "P1000401.MDT", cam.saine);
        FAIL() << "a failed re-encode was reported as a repair";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("ffmpeg n'a pas pu réencoder"), std::string::npos) << e.what();
    }
    EXPECT_EQ(contenu(), avant);
    EXPECT_EQ(a_reparer(dossier.path()), std::vector<fs::path>{dossier / "P1000401.MDT"}) << "still to repair";
}

}  // namespace
}  // namespace vireline::ostravel::reparation
