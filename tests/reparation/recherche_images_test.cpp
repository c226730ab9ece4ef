// The frame search on synthetic recordings: delimiter test, markers across 8 MiB pieces,
// interleaved sound and timecode, the last frame, and the sound blocks.

#include <gtest/gtest.h>

#include "ostravel/reparation/reparer_mov.h"
#include "reparation/atomes_octets.h"
#include "support/camera_mov.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::reparation {
namespace {

namespace fs = std::filesystem;
using namespace vireline::test;

// One frame of `taille` bytes: delimiter, then one slice unit filling the rest.
std::string image(std::size_t taille, char type = '\x41') {
    const std::string debut = u32(2) + "\x09\x10";
    const std::size_t reste = taille - debut.size() - 4;
    return debut + u32(std::uint32_t(reste)) + type + std::string(reste - 1, '\x5a');
}

struct Enregistrement {
    std::string octets;
    std::vector<Morceau> images;
    std::vector<std::vector<Morceau>> son;
};

// Packets of a timecode block, `n` frames, one sound block per track.
Enregistrement paquets(const Disposition& d, const std::vector<std::size_t>& tailles, const std::string& son = {}) {
    Enregistrement e;
    e.son.resize(d.pistes_son);
    for (std::size_t i = 0; i < tailles.size(); ++i) {
        if (i % d.images_par_paquet == 0) e.octets += std::string(d.octets_repere, '\x01');
        e.images.push_back({e.octets.size(), tailles[i]});
        e.octets += image(tailles[i], i % d.images_par_paquet == 0 ? '\x65' : '\x41');
        if (i % d.images_par_paquet == d.images_par_paquet - 1)
            for (std::uint32_t k = 0; k < d.pistes_son; ++k) {
                e.son[k].push_back({e.octets.size(), d.octets_son_par_paquet});
                std::string bloc(d.octets_son_par_paquet, '\x7f');
                bloc.replace(0, std::min(son.size(), bloc.size()), son.substr(0, bloc.size()));
                e.octets += bloc;
            }
    }
    return e;
}

TEST(VraieImage, DelimiterTest) {
    struct Cas {
        std::string octets;
        bool attendu;
        const char* pourquoi;
    };
    const std::string m = u32(2) + "\x09";
    const Cas cas[] = {
        {m + "\x10" + u32(100) + "\x41", true, "slice"},
        {m + "\x30" + u32(100) + "\x65", true, "IDR, picture type bits set"},
        {m + "\xf0" + u32(9) + "\x06", true, "SEI"},
        {m + "\x10" + u32(9) + "\x67", true, "SPS"},
        {m + "\x10" + u32(9) + "\x68", true, "PPS"},
        {m + "\x18" + u32(100) + "\x41", false, "payload not 1 0 0 0 0"},
        {m + "\x00" + u32(100) + "\x41", false, "no stop bit"},
        {m + "\x10" + u32(0) + "\x41", false, "next unit of length 0"},
        {m + "\x10" + u32(67'108'864) + "\x41", false, "next unit of 64 MiB"},
        {m + "\x10" + u32(100) + "\x09", false, "next unit a delimiter"},
        {m + "\x10" + u32(100) + "\xc1", false, "forbidden bit set"},
        {m + "\x10" + u32(100) + "\x4c", false, "type 12 (filler)"},
        {m + "\x10" + u32(100), false, "fewer than 11 bytes"},
    };
    for (const Cas& c : cas) EXPECT_EQ(vraie_image(c.octets, 0), c.attendu) << c.pourquoi;
}

TEST(RechercheImages, FramesBetweenInterleavedSoundAndTimecode) {
    TempDir dir;
    const Disposition d{3, 2, 700, 4};
    // The sound repeats the marker with bytes after it that no frame has.
    const std::string leurres = u32(2) + "\x09\x18" + u32(5) + "\x41" + u32(2) + "\x09\x10" + u32(0) + "\x41" + u32(2) +
                                "\x09\x10" + u32(5) + "\x09";
    const auto e = paquets(d, {500, 800, 300, 900, 650, 420, 510, 333, 1000}, leurres);
    write_file(dir / "a.mdt", e.octets);
    const auto trouvees = images(dir / "a.mdt", d);
    ASSERT_EQ(trouvees.size(), e.images.size());
    for (std::size_t i = 0; i < trouvees.size(); ++i) {
        EXPECT_EQ(trouvees[i].position, e.images[i].position) << i;
        EXPECT_EQ(trouvees[i].taille, e.images[i].taille) << i;
    }
    const auto blocs = blocs_son(trouvees, d, e.octets.size());
    ASSERT_EQ(blocs.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(blocs[k].size(), 3u);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(blocs[k][p].position, e.son[k][p].position);
            EXPECT_EQ(blocs[k][p].taille, 700u);
        }
    }
    // An mdat header in front moves everything but the layout.
    write_file(dir / "b.mov", atome("ftyp", "qt  ") + u32(8 + e.octets.size()) + "mdat" + e.octets);
    const auto decalees = images(dir / "b.mov", d);
    ASSERT_EQ(decalees.size(), e.images.size());
    EXPECT_EQ(decalees[0].position, e.images[0].position + 20);
}

TEST(RechercheImages, LastFrameAndPartialPackets) {
    TempDir dir;
    const Disposition d{4, 1, 100, 0};
    const auto e = paquets(d, {1000, 1000, 1000, 1000, 1000, 1000});
    // Cut inside the 7th frame: kept when more than half the mean size is there.
    struct Cas {
        std::size_t octets_du_dernier;
        std::size_t attendues;
    };
    for (const Cas c : {Cas{600, 7}, Cas{400, 6}, Cas{501, 7}, Cas{500, 6}}) {
        std::string s = e.octets + image(1000).substr(0, c.octets_du_dernier);
        write_file(dir / "a.mdt", s);
        EXPECT_EQ(images(dir / "a.mdt", d).size(), c.attendues) << c.octets_du_dernier;
    }
    // The last frame of a packet at the end of the file loses the sound after it.
    const auto plein = paquets(d, {1000, 1000, 1000, 1000});
    write_file(dir / "b.mdt", plein.octets);
    const auto t = images(dir / "b.mdt", d);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[3].taille, 1000u);
    // Sound blocks: only for whole packets whose sound is in the file.
    EXPECT_EQ(blocs_son(t, d, plein.octets.size())[0].size(), 1u);
    EXPECT_EQ(blocs_son(t, d, plein.octets.size() - 1)[0].size(), 0u);
    // Nothing but sound: no frame.
    write_file(dir / "c.mdt", std::string(5000, '\x11'));
    try {
        images(dir / "c.mdt", d);
        FAIL();
    } catch (const ReparationImpossible& e) {
        EXPECT_STREQ(e.what(), "aucune image trouvée : pas de vidéo H.264 dans ce fichier");
    }
}

// Markers whose bytes straddle two reads (at 8 MiB, a boundary of every read size): split inside
// the five marker bytes, and complete but without the 11 bytes needed to judge them.
TEST(RechercheImages, MarkersAcrossPieces) {
    TempDir dir;
    const Disposition d{1, 0, 0, 0};
    const std::size_t piece = TAMPON;
    for (std::size_t avant : {2u, 4u, 5u, 7u, 10u, 11u}) {
        // Frames of a common size so that a marker starts `avant` bytes before the piece's end.
        const std::size_t premiere = piece - avant;
        // The last frame is as large as the first, so that the end-of-file rule keeps it.
        std::string s = image(premiere) + image(4000) + image(premiere);
        write_file(dir / "a.mdt", s);
        const auto t = images(dir / "a.mdt", d);
        ASSERT_EQ(t.size(), 3u) << avant;
        EXPECT_EQ(t[0].taille, premiere);
        EXPECT_EQ(t[1].position, premiere);
        EXPECT_EQ(t[1].taille, 4000u);
    }
}

// The camera-like recording with marker bytes planted in every sound block.
TEST(RechercheImages, MarkerBytesInRealSoundAreNotFrames) {
    TempDir dir;
    const auto cam =
        camera_mov(dir.path(), "A001.MOV", {.images = 50, .images_par_paquet = 5, .marqueurs_dans_le_son = true});
    const std::string saines = read_file(cam.saine);
    ASSERT_NE(saines.find(std::string("\x00\x00\x00\x02\x09\x18", 6)), std::string::npos);
    copier_plage(cam.saine, dir / "A002.MDT", cam.debut_media, cam.fin_media);
    const auto t = images(dir / "A002.MDT", disposition(saines));
    ASSERT_EQ(t.size(), 50u);
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].position, cam.positions_images[i] - cam.debut_media);
        EXPECT_EQ(t[i].taille, cam.tailles_images[i]);
    }
}

}  // namespace
}  // namespace vireline::ostravel::reparation
