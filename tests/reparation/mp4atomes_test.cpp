// The atom reader and writer: walking, track descriptions, rebuilt sample tables and durations,
// and files forged or cut anywhere.

#include <gtest/gtest.h>

#include <fstream>

#include "ostravel/fondation/octets_be.h"
#include "ostravel/reparation/mp4atomes.h"
#include "ostravel/reparation/reparer_mov.h"
#include "reparation/atomes_octets.h"
#include "support/camera_mov.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::reparation {
namespace {

namespace fs = std::filesystem;
using namespace vireline::test;

std::vector<std::string> noms(const std::vector<Atome>& a) {
    std::vector<std::string> n;
    for (const auto& x : a) n.push_back(x.nom);
    return n;
}

TEST(Atomes, WalkFollows64BitSizesAndSizeZero) {
    // A 64-bit "free" before moov is stepped over by its 64-bit size.
    const std::string grand = atome64("free", std::string(40, 'x'));
    const std::string data = grand + atome("moov", atome("mvhd", std::string(100, '\0')));
    auto a = atomes(data);
    ASSERT_EQ(noms(a), (std::vector<std::string>{"free", "moov"}));
    EXPECT_EQ(a[0].entete, 16u);
    EXPECT_EQ(a[0].taille, 56u);
    EXPECT_EQ(a[1].offset, 56u);
    ASSERT_TRUE(chemin(data, {"moov", "mvhd"}));
    EXPECT_EQ(chemin(data, {"moov", "mvhd"})->offset, 64u);

    // Size 0 runs to the end of the walked range: nothing after it is seen.
    const std::string zero = atome("ftyp", "qt  ") + u32(0) + "mdat" + atome("moov", "");
    a = atomes(zero);
    ASSERT_EQ(noms(a), (std::vector<std::string>{"ftyp", "mdat"}));
    EXPECT_EQ(a[1].taille, zero.size() - 12);

    // A size smaller than its header stops the walk; so does a 64-bit size without its 8 bytes.
    EXPECT_EQ(noms(atomes(atome("ftyp", "qt  ") + u32(4) + "free" + atome("moov", ""))),
              (std::vector<std::string>{"ftyp"}));
    EXPECT_EQ(noms(atomes(atome("ftyp", "qt  ") + u32(1) + "mdat" + "1234")), (std::vector<std::string>{"ftyp"}));
    // An atom claiming more than the range (a cut-off mdat) is reported and ends the walk.
    a = atomes(atome("ftyp", "qt  ") + u32(1'000'000) + "mdat" + std::string(20, 'x'));
    ASSERT_EQ(noms(a), (std::vector<std::string>{"ftyp", "mdat"}));
    EXPECT_EQ(a[1].taille, 1'000'000u);
}

TEST(Atomes, TousGoesDepthFirstIntoContainersOnly) {
    const std::string data = atome("moov", trak("vide", "avc1", 5, 0, 25, 1) + atome("meta", atome("hdlr", "")) +
                                               trak("soun", "sowt", 1920, 4, 48000, 1));
    auto h = tous(data, "hdlr");
    ASSERT_EQ(h.size(), 4u) << "two per track, none inside meta (not a container)";
    EXPECT_LT(h[0].offset, h[1].offset);
    EXPECT_EQ(data.substr(h[0].offset + 16, 4), "vide");
    EXPECT_EQ(data.substr(h[2].offset + 16, 4), "soun");
}

TEST(Atomes, TrackFieldsAndFrameRate) {
    const std::string data =
        atome("moov", atome("mvhd", std::string(100, '\0')) + trak("tmcd", "tmcd", 1, 4, 2500, 100) +
                          trak("vide", "avc1", 12, 0, 50000, 2000) + trak("soun", "sowt", 23040, 4, 48000, 1));
    auto p = pistes(data);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1].sorte, "vide");
    EXPECT_EQ(p[1].codec, "avc1");
    EXPECT_EQ(p[1].par_morceau, 12u);
    EXPECT_EQ(p[2].taille_echantillon, 4u);
    EXPECT_EQ(p[2].echelle, 48000u);
    EXPECT_DOUBLE_EQ(cadence(data), 25.0);
    const auto d = disposition(data);
    EXPECT_EQ(d.images_par_paquet, 12u);
    EXPECT_EQ(d.pistes_son, 1u);
    EXPECT_EQ(d.octets_son_par_paquet, 23040u * 4);
    EXPECT_EQ(d.octets_repere, 4u);

    // Missing atoms give the defaults; no H.264 track, no repair; no moov, no tracks.
    const std::string vide = atome("moov", atome("trak", atome("tkhd", std::string(84, '\0'))));
    ASSERT_EQ(pistes(vide).size(), 1u);
    EXPECT_EQ(pistes(vide)[0].par_morceau, 1u);
    EXPECT_EQ(pistes(vide)[0].echelle, 1u);
    EXPECT_DOUBLE_EQ(cadence(vide), 25.0);
    try {
        disposition(vide);
        FAIL();
    } catch (const ReparationImpossible& e) {
        EXPECT_STREQ(e.what(), "le fichier de référence n'a pas de piste vidéo H.264");
    }
    EXPECT_THROW(pistes(atome("ftyp", "qt  ")), AtomesInvalides);
}

TEST(Atomes, HeaderDurations) {
    struct Cas {
        const char* nom;
        int version;
        double duree;
        std::size_t position;  // of the duration in the payload
        std::uint64_t attendu;
    };
    const Cas cas[] = {
        {"mvhd", 0, 1234.5, 16, 1234},  // halves to even
        {"mvhd", 0, 1235.5, 16, 1236},
        {"mdhd", 0, 1e12, 16, 4'294'967'295ULL},      // capped in 32 bits
        {"mdhd", 1, 1e12, 24, 1'000'000'000'000ULL},  // 64 bits in version 1
        {"tkhd", 0, 5e9, 20, 4'294'967'295ULL},
        {"tkhd", 1, 5e9, 28, 5'000'000'000ULL},
    };
    for (const Cas& c : cas) {
        std::string charge(100, '\x55');
        charge[0] = char(c.version);
        const std::string sortie = detail::avec_duree(c.nom, charge, c.duree);
        ASSERT_EQ(sortie.size(), charge.size());
        const std::size_t largeur = c.version == 1 ? 8 : 4;
        std::uint64_t lu = 0;
        for (std::size_t i = 0; i < largeur; ++i) lu = (lu << 8) | std::uint8_t(sortie[c.position + i]);
        EXPECT_EQ(lu, c.attendu) << c.nom << " v" << c.version;
        EXPECT_EQ(sortie.substr(0, c.position), charge.substr(0, c.position)) << "fields before stay";
        EXPECT_EQ(sortie.substr(c.position + largeur), charge.substr(c.position + largeur));
    }
    EXPECT_THROW(detail::avec_duree("tkhd", std::string(20, '\0'), 1), AtomesInvalides);
}

TEST(Atomes, KeyFramesFromTheFirstUnits) {
    TempDir dir;
    // Frame 1: delimiter + non-IDR slice; frame 2: delimiter, SEI, IDR; frame 3: delimiter + SPS.
    const std::string f1 = u32(2) + "\x09\x10" + u32(3) + "\x41zz";
    const std::string f2 = u32(2) + "\x09\x10" + u32(2) + "\x06z" + u32(3) + "\x65zz";
    const std::string f3 = u32(2) + "\x09\x10" + u32(3) + "\x67zz";
    write_file(dir / "a.mdt", f1 + f2 + f3);
    std::vector<Morceau> images = {{0, f1.size()}, {f1.size(), f2.size()}, {f1.size() + f2.size(), f3.size()}};
    EXPECT_EQ(images_cles(dir / "a.mdt", images), (std::vector<std::uint32_t>{2, 3}));
    images.pop_back();
    images.erase(images.begin() + 1);
    EXPECT_EQ(images_cles(dir / "a.mdt", images), (std::vector<std::uint32_t>{1})) << "none: frame 1 alone";
}

TEST(Atomes, DataStartsAfterTheFirstMdatHeader) {
    TempDir dir;
    write_file(dir / "a.mov", atome("ftyp", "qt  ") + atome("wide", "") + u32(1) + "mdat" + u64(1'000'000) + "xx");
    EXPECT_EQ(debut_donnees(dir / "a.mov"), 12u + 8 + 16);
    write_file(dir / "b.mdt", std::string("\x00\x01\x5f\x90\x00\x00\x00\x02\x09\x10", 10));
    EXPECT_EQ(debut_donnees(dir / "b.mdt"), 0u);
}

// A healthy MOV cut at the end of its mdat (index removed), rebuilt from its own frames: the
// rebuilt index holds the same frame sizes; the stco table is replaced by a co64 appended last.
TEST(Atomes, RebuiltIndexOfAHealthyFileMatchesItsOwn) {
    TempDir dir;
    const auto cam = camera_mov(dir.path(), "C0001.MOV", {.images = 50, .images_par_paquet = 5});
    copier_plage(cam.saine, dir / "C0002.MOV", 0, cam.fin_media);
    const std::string saines = read_file(cam.saine);
    const auto d = disposition(saines);
    const auto trouvees = images(dir / "C0002.MOV", d);
    ASSERT_EQ(trouvees.size(), 50u);
    ecrire_mov(dir / "C0002.MOV", dir / "index.MOV", saines, trouvees,
               blocs_son(trouvees, d, fs::file_size(dir / "C0002.MOV")));
    const std::string index = read_file(dir / "index.MOV");
    EXPECT_EQ(tailles_images(index), tailles_images(saines));
    EXPECT_EQ(tailles_images(index), cam.tailles_images);

    auto traks = tous(index, "trak");
    ASSERT_EQ(traks.size(), 3u) << "video and two sound tracks; the timecode track is left out";
    EXPECT_TRUE(tous(index, "edts").empty());
    EXPECT_TRUE(tous(index, "stco").empty());
    auto stbl = tous(index, "stbl");
    auto enfants = [&](const Atome& a) { return noms(atomes(index, a.offset + a.entete, a.offset + a.taille)); };
    EXPECT_EQ(enfants(stbl[0]), (std::vector<std::string>{"stsd", "stts", "stss", "stsc", "stsz", "co64"}));
    EXPECT_EQ(enfants(stbl[1]), (std::vector<std::string>{"stsd", "stts", "stsc", "stsz", "co64"}));
    // The output starts with the healthy ftyp and a 16-byte mdat header holding the data.
    const auto haut = atomes(index);
    ASSERT_EQ(noms(haut), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
    EXPECT_EQ(haut[1].entete, 16u);
    EXPECT_EQ(haut[1].taille, cam.fin_media - cam.debut_media + 16);
    EXPECT_EQ(framemd5_video(dir / "index.MOV"), framemd5_video(cam.saine));
}

// Data beyond 4 GiB: chunk offsets need their 64 bits. The damaged file is sparse: only the
// frames' first bytes are read to build the index.
TEST(Atomes, ChunkOffsetsBeyond4GiB) {
    TempDir dir;
    const auto cam = camera_mov(dir.path(), "C0001.MOV", {.images = 50, .images_par_paquet = 5});
    const std::string saines = read_file(cam.saine);
    const std::uint64_t loin = 5ULL << 30;
    const std::string image = u32(2) + "\x09\x10" + u32(3) + "\x65zz";
    {
        std::ofstream f(dir / "grand.mdt", std::ios::binary);
        for (int i = 0; i < 10; ++i) {
            f.seekp(static_cast<std::streamoff>(loin + i * 100));
            f << image;
        }
        f.seekp(static_cast<std::streamoff>(loin + 1000));
        f << 'x';
    }
    std::vector<Morceau> images;
    for (int i = 0; i < 10; ++i) images.push_back({loin + i * 100, 100});
    const IndexReconstruit index = construire_index(dir / "grand.mdt", saines, images, {{}, {}});
    EXPECT_EQ(index.debut, 0u);
    EXPECT_EQ(index.octets_media, loin + 1001);
    const auto co64 = tous(index.moov, "co64");
    ASSERT_EQ(co64.size(), 1u) << "the sound tracks without sound are left out";
    const std::string& m = index.moov;
    ASSERT_EQ(fondation::lire_be32(m, co64[0].offset + 12), 2u) << "two packets of five frames";
    const std::uint64_t decalage = index.ftyp.size() + 16;
    for (int k = 0; k < 2; ++k) {
        const std::uint64_t lu = fondation::lire_be64(m, co64[0].offset + 16 + 8 * k);
        EXPECT_EQ(lu, loin + k * 500 + decalage);
    }
}

// Forged and cut-off healthy files: each gives AtomesInvalides or defaults, never a crash, a hang
// or an allocation from an unchecked count.
TEST(Atomes, ForgedFilesAreRefusedCleanly) {
    const std::string bon = atome("moov", trak("vide", "avc1", 5, 0, 25, 1));
    std::string imbrique = atome("stbl", "");
    for (int i = 0; i < 5000; ++i) imbrique = atome("trak", imbrique);
    const std::string stsz_menteur = atome(
        "moov",
        atome("trak",
              atome("mdia",
                    atome("hdlr", u32(0) + "mhlr" + "vide" + std::string(12, '\0')) +
                        atome("minf",
                              atome("stbl", atome("stsd", u32(0) + u32(1) + u32(16) + "avc1" + std::string(8, '\0')) +
                                                atome("stsz", u32(0) + u32(0) + u32(0xffffffff) + u32(7)))))));
    const std::string cas[] = {
        bon.substr(0, bon.size() / 2),                   // moov cut in its middle
        imbrique,                                        // nesting far deeper than any file
        stsz_menteur,                                    // four billion sizes announced, one there
        u32(1) + "moov" + u64(~0ULL) + bon.substr(8),    // 64-bit size beyond everything
        atome("moov", u32(0xfffffff0) + "trak" + "xx"),  // child larger than its parent
    };
    for (const std::string& data : cas) {
        for (auto lecteur :
             {+[](std::string_view d) { (void)pistes(d); }, +[](std::string_view d) { (void)tailles_images(d); },
              +[](std::string_view d) { (void)tous(d, "stsz"); }, +[](std::string_view d) { (void)disposition(d); }}) {
            try {
                lecteur(data);
            } catch (const AtomesInvalides&) {
            } catch (const ReparationImpossible&) {
            }
        }
    }
    EXPECT_THROW(tous(imbrique, "stsz"), AtomesInvalides);
    EXPECT_THROW(tailles_images(stsz_menteur), AtomesInvalides);
    EXPECT_THROW(pistes(bon.substr(0, bon.size() / 2)), AtomesInvalides);
}

}  // namespace
}  // namespace vireline::ostravel::reparation
