// Hostile and broken archives: every case is refused with a French message naming the cause,
// and unpacking never writes outside its folder.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ostravel/resolve/archive_drp.h"
#include "ostravel/resolve/archive_zip.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::resolve {
namespace {

namespace fs = std::filesystem;
using Entrees = std::vector<std::pair<std::string, std::string>>;

// A ZIP made with libzip, entries stored as given (libzip does not clean names).
void ecrire_zip_brut(const fs::path& chemin, const Entrees& entrees) {
    // The `ASSERT_` checks in this helper leave the helper only, not the test that calls it, so a
    // failed write is reported and the caller carries on.
    int code = 0;
    zip_t* z = zip_open(chemin.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    for (const auto& [nom, contenu] : entrees) {
        // The last argument, 0, tells libzip not to free the buffer, and libzip does not copy it
        // either. `entrees` must therefore stay alive until `zip_close`, which is when the data is
        // really read and compressed.
        zip_source_t* s = zip_source_buffer(z, contenu.data(), contenu.size(), 0);
        ASSERT_NE(s, nullptr);
        // On success the archive takes over the source, so it is not freed here.
        ASSERT_GE(zip_file_add(z, nom.c_str(), s, ZIP_FL_ENC_UTF_8), 0) << nom;
    }
    ASSERT_EQ(zip_close(z), 0);
}

// A ZIP whose headers claim `annonce` bytes for an entry that inflates to more.
void mentir_sur_la_taille(const fs::path& chemin, std::uint32_t annonce) {
    std::string octets = test::read_file(chemin);
    auto poser = [&](std::size_t pos) { std::memcpy(octets.data() + pos, &annonce, 4); };
    // The headers are found by scanning the whole file for their signatures. This suits a payload
    // such as a run of spaces, which cannot contain one by chance.
    for (std::size_t i = 0; i + 4 <= octets.size(); ++i) {
        // Offset 22 is the uncompressed size in a local header; in the central directory the same
        // field is at 24. Both copies are changed so that they agree with each other, while the
        // compressed size and the checksum keep their true values.
        if (octets.compare(i, 4, "PK\x03\x04") == 0) poser(i + 22);  // local header
        if (octets.compare(i, 4, "PK\x01\x02") == 0) poser(i + 24);  // central directory
    }
    test::write_file(chemin, octets);
}

// A readable project to place next to a bad entry, so that the refusal comes from that entry and
// not from a missing `project.xml`.
const std::string PROJET_MINIMAL =
    "<?xml version=\"1.0\"?><SM_Project DbId=\"p\"><ProjectVersion>17</ProjectVersion></SM_Project>";
const std::string POOL_MINIMAL = "<Sm2MpFolder DbId=\"f\"><MediaVec/></Sm2MpFolder>";

// The tags are balanced: `profond(2)` gives `<a><a></a></a>`. The result is well-formed, which
// leaves depth as the sole reason to refuse it.
std::string profond(int niveaux) {
    std::string s;
    for (int i = 0; i < niveaux; ++i) s += "<a>";
    for (int i = 0; i < niveaux; ++i) s += "</a>";
    return s;
}

struct CasHostile {
    // Also used as the test's name suffix, so it may hold only letters, digits and underscores and
    // must be unique in the suite.
    const char* nom;
    std::function<void(const fs::path&)> fabriquer;
    // Cases written with `{}` run under the default limits; the size and count cases use
    // `petites()`, which lets their files stay small.
    LimitesArchive limites;
    const char* attendu;  // part of the message
};

class ArchiveHostile : public ::testing::TestWithParam<CasHostile> {};

TEST_P(ArchiveHostile, IsRefusedWithAClearMessage) {
    const CasHostile& cas = GetParam();
    test::TempDir dossier;
    const fs::path chemin = dossier / "hostile.drp";
    cas.fabriquer(chemin);
    try {
        ArchiveResolve::lire(chemin, cas.limites);
        // Reached only if the read returns normally. An exception of another type is not caught
        // below, and GoogleTest then reports the test as failed.
        FAIL() << "accepted: " << cas.nom;
    } catch (const ErreurArchive& e) {
        EXPECT_NE(std::string(e.what()).find(cas.attendu), std::string::npos) << e.what();
    }
}

LimitesArchive petites() {
    LimitesArchive l;
    l.entrees_max = 10;
    l.octets_par_entree_max = 1 << 20;
    // One and a half times the limit for a single entry, 1572864 against 1048576 bytes, so two
    // entries can each be acceptable and still be too much together.
    l.octets_total_max = (3 << 20) / 2;
    return l;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cas, ArchiveHostile,
    ::testing::Values(
        CasHostile{"absolute", [](const fs::path& p) { ecrire_zip_brut(p, {{"project.xml", PROJET_MINIMAL}, {"/etc/cron.d/x", "x"}}); },
                   {}, "chemin absolu"},
        CasHostile{"parent", [](const fs::path& p) { ecrire_zip_brut(p, {{"project.xml", PROJET_MINIMAL}, {"../x", "x"}}); },
                   {}, "remonte hors de l'archive"},
        CasHostile{"parent_inside", [](const fs::path& p) { ecrire_zip_brut(p, {{"SeqContainer/../../x.xml", "<a/>"}}); },
                   {}, "remonte hors de l'archive"},
        CasHostile{"backslash", [](const fs::path& p) { ecrire_zip_brut(p, {{"..\\..\\x.xml", "<a/>"}}); },
                   {}, "barre oblique inverse"},
        CasHostile{"drive", [](const fs::path& p) { ecrire_zip_brut(p, {{"C:x.xml", "<a/>"}}); }, {}, "lecteur"},
        CasHostile{"oversized_entry",
                   [](const fs::path& p) { ecrire_zip_brut(p, {{"project.xml", std::string(2 << 20, ' ')}}); },
                   petites(), "annonce 2097152 octets"},
        CasHostile{"oversized_total",
                   [](const fs::path& p) {
                       // Each block is 819200 bytes, under the entry limit of 1048576, but two
                       // make 1638400, over the total of 1572864. Only the total can refuse this
                       // archive.
                       const std::string bloc(800 << 10, ' ');
                       ecrire_zip_brut(p, {{"a.xml", bloc}, {"b.xml", bloc}});
                   },
                   petites(), "dépasse les 1572864 octets"},
        CasHostile{"size_lie",
                   [](const fs::path& p) {
                       ecrire_zip_brut(p, {{"project.xml", std::string(3 << 20, ' ')}});
                       // Done after the archive is closed, on the finished file. The entry claims
                       // 16 bytes and inflates to 3145728, so a check of the announced size alone
                       // would let it through.
                       mentir_sur_la_taille(p, 16);
                   },
                   petites(), "Archive"},
        CasHostile{"too_many_entries",
                   [](const fs::path& p) {
                       Entrees e;
                       // Eleven entries, one more than `petites()` allows.
                       for (int i = 0; i < 11; ++i) e.push_back({"e" + std::to_string(i) + ".xml", "<a/>"});
                       ecrire_zip_brut(p, e);
                   },
                   petites(), "11 entrées"},
        CasHostile{"not_a_zip", [](const fs::path& p) { test::write_file(p, "<SM_Project/>"); }, {}, "pas un fichier ZIP"},
        CasHostile{"deep_xml",
                   [](const fs::path& p) {
                       // Project and pool are both readable here, so reading gets as far as the
                       // sequence document, whose 100000 levels are far beyond the 256 allowed.
                       ecrire_zip_brut(p, {{"project.xml", PROJET_MINIMAL}, {"MediaPool/Master/MpFolder.xml", POOL_MINIMAL},
                                           {"SeqContainer/x.xml", profond(100000)}});
                   },
                   {}, "plus de 256 niveaux"},
        CasHostile{"broken_xml",
                   [](const fs::path& p) { ecrire_zip_brut(p, {{"project.xml", "<SM_Project><a></SM_Project>"}}); }, {},
                   "illisible"},
        CasHostile{"no_project", [](const fs::path& p) { ecrire_zip_brut(p, {{"Gallery.xml", "<a/>"}}); }, {},
                   "n'est pas une archive DaVinci Resolve"}),
    [](const auto& info) { return std::string(info.param.nom); });
// clang-format on

TEST(ArchiveZip, AGradeFileIsNotAnArchive) {
    const fs::path drx = test::shared_dir() / "realdata/resolve/node-lut-ref.drx";
    // Without this, a missing sample would show up as a wrong message instead of a missing file.
    ASSERT_TRUE(fs::exists(drx));
    try {
        ArchiveResolve::lire(drx);
        FAIL();
    } catch (const ErreurArchive& e) {
        // The guillemets close right around the file name, so the message must quote it without
        // its folder.
        EXPECT_NE(std::string(e.what()).find("« node-lut-ref.drx » n'est pas une archive DaVinci Resolve"),
                  std::string::npos)
            << e.what();
    }
}

TEST(ArchiveZip, UnpackingStaysInsideItsFolder) {
    test::TempDir dossier;
    const fs::path bonne = dossier / "bonne.drp";
    ecrire_zip_brut(bonne, {{"project.xml", PROJET_MINIMAL}, {"SeqContainer/", ""}, {"SeqContainer/a.xml", "<a/>"}});
    const auto ecrits = deballer_zip(bonne, dossier / "sortie");
    // Three entries but two paths: `SeqContainer/` is a folder, not a written file.
    ASSERT_EQ(ecrits.size(), 2u);
    EXPECT_EQ(test::read_file(dossier / "sortie/SeqContainer/a.xml"), "<a/>");

    const fs::path mauvaise = dossier / "mauvaise.drp";
    // The good entry is placed first on purpose: unpacking that checked names as it wrote would
    // already have created `a.xml` when it met the bad one.
    ecrire_zip_brut(mauvaise, {{"a.xml", "<a/>"}, {"../evade.xml", "<a/>"}});
    EXPECT_THROW(deballer_zip(mauvaise, dossier / "sortie2"), ErreurArchive);
    // From `sortie2`, `../evade.xml` would land here, in the parent folder.
    EXPECT_FALSE(fs::exists(dossier / "evade.xml"));
    EXPECT_FALSE(fs::exists(dossier / "sortie2/a.xml")) << "nothing is written before every name is checked";

    // A link planted in the destination does not lead the unpacking elsewhere.
    fs::create_directories(dossier / "sortie3");
    fs::create_directories(dossier / "ailleurs");
    // The link has the name of the folder used by `bonne`, whose `SeqContainer/a.xml` would go
    // through it into `ailleurs`. The same archive was unpacked without trouble above, so the
    // refusal depends on what is on disk, not on the names in the archive.
    fs::create_directory_symlink(dossier / "ailleurs", dossier / "sortie3/SeqContainer");
    EXPECT_THROW(deballer_zip(bonne, dossier / "sortie3"), ErreurArchive);
    EXPECT_FALSE(fs::exists(dossier / "ailleurs/a.xml"));
}

TEST(ArchiveZip, WrittenEntriesComeBackInOrder) {
    test::TempDir dossier;
    const std::vector<EntreeZip> entrees = {{"project.xml", "<a/>"}, {"SeqContainer/x.xml", std::string(100000, 'z')}};
    ecrire_zip(dossier / "a.drt", entrees);
    const auto lues = lire_zip(dossier / "a.drt");
    ASSERT_EQ(lues.size(), 2u);
    EXPECT_EQ(lues[0].nom, "project.xml");
    EXPECT_EQ(lues[1].contenu, entrees[1].contenu);
    EXPECT_THROW(ecrire_zip(dossier / "b.drt", {{"../x", ""}}), ErreurArchive);
    // The refusal must come before the output is created, so no partial archive is left.
    EXPECT_FALSE(fs::exists(dossier / "b.drt"));
}

}  // namespace
}  // namespace vireline::ostravel::resolve
