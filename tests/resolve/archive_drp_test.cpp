// The archive model on Resolve 21's own exports: what it reads, that writing gives the same
// documents back, and the calls later passes use to add items to an exported timeline.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "ostravel/resolve/archive_drp.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::resolve {
namespace {

namespace fs = std::filesystem;

fs::path reel(const std::string& nom) { return test::shared_dir() / "realdata/resolve" / nom; }

// The folder listing comes in no defined order, so the paths are sorted to give the same test
// order on every machine. Only the folder's own files are looked at, not those of its subfolders,
// and a `.drp` added there joins the round-trip test without a code change.
std::vector<fs::path> archives_reelles() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(test::shared_dir() / "realdata/resolve"))
        if (e.path().extension() == ".drp") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ArchiveDrp, ReadsAMediaClipTimeline) {
    const ArchiveResolve a = ArchiveResolve::lire(reel("media-clip-h264.drp"));
    EXPECT_EQ(a.version_projet(), 17);
    ASSERT_TRUE(a.tampon());
    EXPECT_EQ(a.tampon()->version_app, "21.0.0.0048");
    EXPECT_EQ(a.tampon()->version_base, "17");
    const auto tls = a.timelines();
    ASSERT_EQ(tls.size(), 1u);
    EXPECT_EQ(tls[0].nom, "MediaTemplate");
    EXPECT_EQ(tls[0].id, "f75533e4-a99c-4cd9-8280-1f756f0d3bef");
    EXPECT_EQ(tls[0].id_conteneur, "106d9f2b-2951-4ab9-b961-0aa934df20e9");
    EXPECT_DOUBLE_EQ(tls[0].cadence, 24.0);
    // At 24 images a second, 86400 is 3600 s × 24, so this timeline starts at one hour, not at
    // zero.
    EXPECT_EQ(tls[0].premiere_image, 86400);

    const auto s = a.sequence_de_timeline(tls[0].id);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->pistes.size(), 2u);
    const PisteArchive* v1 = s->piste(TypePisteArchive::video, 1);
    const PisteArchive* a1 = s->piste(TypePisteArchive::audio, 1);
    // `piste` gives a pointer, so both are checked before they are dereferenced. Track numbers
    // start at 1 and are counted separately for video and audio: both tracks here are number 1.
    ASSERT_TRUE(v1 && a1);
    ASSERT_EQ(v1->elements.size(), 1u);
    const ElementArchive& clip = v1->elements[0];
    EXPECT_EQ(clip.balise, "Sm2TiVideoClip");
    EXPECT_EQ(clip.nom, "sample.mp4");
    // Positions are counted on the timeline's own clock: a clip at the very beginning has the
    // timeline's first image, 86400, as its `debut`, while `entree` counts from the start of the
    // media and is 0.
    EXPECT_EQ(clip.debut, 86400);
    EXPECT_EQ(clip.duree, 3664);
    EXPECT_EQ(clip.entree, 0);
    EXPECT_EQ(clip.chemin_media, "/Media/sample.mp4");
    ASSERT_TRUE(clip.cadence_media);
    EXPECT_DOUBLE_EQ(*clip.cadence_media, 30000.0 / 1001.0);  // 29.97
    ASSERT_EQ(a1->elements.size(), 1u);
    EXPECT_EQ(a1->elements[0].balise, "Sm2TiAudioClip");
    EXPECT_EQ(a1->elements[0].media_ref, clip.media_ref) << "picture and sound share one pool clip";

    const auto pool = a.clips_pool();
    ASSERT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool[0].balise, "Sm2MpVideoClip");
    EXPECT_EQ(pool[0].id, clip.media_ref);
    EXPECT_EQ(pool[0].type_video, "STANDARD_CLIP");
    EXPECT_EQ(pool[1].balise, "Sm2MpTimelineClip");
    // The timeline also has a record in the pool, tied to it by `id_timeline`. The test on
    // projects without a timeline list depends on such records.
    EXPECT_EQ(pool[1].id_timeline, tls[0].id);
}

TEST(ArchiveDrp, ReadsNestedAndCompoundSequencesByTheirIds) {
    const ArchiveResolve a = ArchiveResolve::lire(reel("compound-nav-r21.drp"));
    EXPECT_EQ(a.tampon()->version_app, "21.0.4.0005");
    EXPECT_EQ(a.sequences().size(), 4u);
    const auto tls = a.timelines();
    ASSERT_EQ(tls.size(), 2u);
    EXPECT_EQ(tls[0].nom, "ZZ_CMP_TL");
    EXPECT_EQ(tls[0].id_conteneur, "0780753a-d8e7-41ae-9013-df6ea2eb29e5");
    EXPECT_EQ(tls[0].duree, 248);
    EXPECT_EQ(tls[1].nom, "ZZ_INNER_TL");
    EXPECT_EQ(tls[1].id_conteneur, "3fbad8e9-e4e3-4000-96ec-c62309254242");

    const auto dehors = a.sequence_de_timeline(tls[0].id);
    ASSERT_TRUE(dehors);
    const PisteArchive* v1 = dehors->piste(TypePisteArchive::video, 1);
    const PisteArchive* v2 = dehors->piste(TypePisteArchive::video, 2);
    ASSERT_TRUE(v1 && v2);
    ASSERT_EQ(v1->elements.size(), 2u);
    EXPECT_EQ(v1->elements[1].nom, "CMP_TITLE");
    EXPECT_EQ(v1->elements[1].debut, 86448);
    EXPECT_EQ(v1->elements[1].duree, 120);
    ASSERT_EQ(v2->elements.size(), 1u);
    EXPECT_EQ(v2->elements[0].nom, "ZZ_INNER_TL");
    // This start is in seconds, unlike `debut` and `duree`, which are in images.
    EXPECT_DOUBLE_EQ(v2->elements[0].media_debut_s, 3600);

    // Compound clips: a pool record with a sequence, whose contents start at 0.
    int composes = 0;
    for (const auto& c : a.clips_pool()) {
        if (c.balise != "Sm2MpCompoundClip") continue;
        ++composes;
        // A compound clip is reached in two steps: its record holds a sequence id, which is turned
        // into a container id, and `sequence` takes only the latter.
        const auto s = a.sequence(a.conteneur_de_sequence(c.id_sequence));
        ASSERT_TRUE(s) << c.nom;
        ASSERT_EQ(s->pistes[0].elements.size(), 1u);
        EXPECT_EQ(s->pistes[0].elements[0].debut, 0) << c.nom;
    }
    // The count keeps the loop from passing for nothing: if no record had the compound tag, none
    // of the checks inside it would run.
    EXPECT_EQ(composes, 2);
}

// Read + write gives every entry back byte for byte.
void verifier_aller_retour(const std::vector<EntreeZip>& origine, const std::string& nom) {
    SCOPED_TRACE(nom);
    // The trip is entries in memory, model, file on disk, then entries again through `lire_zip`,
    // which does not go through the model. What is compared is the unpacked content, so the
    // compressed bytes of the two archives may differ.
    const ArchiveResolve a = ArchiveResolve::depuis_entrees(origine);
    test::TempDir dossier;
    a.ecrire(dossier / "copie.drp");
    const auto copie = lire_zip(dossier / "copie.drp");
    // This one must stop the function, since the loop indexes both lists with the same `i`.
    // Comparing by index also requires the entries to keep their order.
    ASSERT_EQ(origine.size(), copie.size());
    for (std::size_t i = 0; i < origine.size(); ++i) {
        EXPECT_EQ(origine[i].nom, copie[i].nom);
        // Comparing inside `EXPECT_TRUE` keeps a failure from printing two whole documents; only
        // the entry name is shown.
        EXPECT_TRUE(copie[i].contenu == origine[i].contenu) << origine[i].nom << " ne revient pas octet pour octet";
    }
}

// Every XML entry rewritten: each line end as CRLF, and/or each `<X/>` for which `garder`
// says no as `<X></X>`.
std::vector<EntreeZip> variante(std::vector<EntreeZip> entrees, bool crlf,
                                const std::function<bool(std::size_t rang)>& garder) {
    for (auto& e : entrees) {
        // The length test comes first because `size() - 4` is unsigned: for a name of three
        // characters it would wrap round and `compare` would throw.
        if (e.nom.size() < 4 || e.nom.compare(e.nom.size() - 4, 4, ".xml") != 0) continue;
        std::string t;
        std::size_t rang = 0;
        for (std::size_t i = 0; i < e.contenu.size(); ++i) {
            const char c = e.contenu[i];
            // `garder` is the last operand, so it is called, and `rang` moves on, only at a real
            // `/>`. `rang` therefore numbers the empty elements of one document from 0, and
            // restarts with the next document.
            if (c == '/' && i + 1 < e.contenu.size() && e.contenu[i + 1] == '>' && !garder(rang++)) {
                // <Name attr="…"/> -> <Name attr="…"></Name>
                const std::size_t ouvre = e.contenu.rfind('<', i);
                // The name ends at the first space, slash or `>`. For `<a b="1"/>`, `t` already
                // holds `<a b="1"`, the name found is `a`, and `></a>` is appended.
                const std::size_t fin_nom = e.contenu.find_first_of(" />", ouvre + 1);
                t += "></" + e.contenu.substr(ouvre + 1, fin_nom - ouvre - 1) + ">";
                // The loop is on the slash; this skips the `>` after it, which has already been
                // written as part of the replacement.
                ++i;
                continue;
            }
            // A line end that is already CRLF is left as it is, otherwise it would become CR CR
            // LF.
            if (c == '\n' && crlf && (i == 0 || e.contenu[i - 1] != '\r')) t += '\r';
            t += c;
        }
        e.contenu = std::move(t);
    }
    return entrees;
}

TEST(ArchiveDrp, WritingGivesEveryDocumentBackByteForByte) {
    for (const fs::path& f : archives_reelles()) {
        const auto origine = lire_zip(f);
        verifier_aller_retour(origine, f.filename().string());
        // As Resolve on Windows writes them, and as Resolve 17 writes empty elements, alone or
        // mixed with the other form in one document.
        verifier_aller_retour(variante(origine, true, [](std::size_t) { return true; }), "CRLF");
        verifier_aller_retour(variante(origine, false, [](std::size_t) { return false; }), "<X></X>");
        // Empty elements 0, 3, 6 and so on keep the short form and the others are opened out, so a
        // writer that picks one form for the whole document cannot pass.
        verifier_aller_retour(variante(origine, true, [](std::size_t r) { return r % 3 == 0; }), "CRLF, mêlés");
        // The reverse mix, with the line ends left alone: elements 0, 3, 6 are opened out and the
        // others stay short.
        verifier_aller_retour(variante(origine, false, [](std::size_t r) { return r % 3 != 0; }), "mêlés");
    }
}

TEST(ArchiveDrp, AnElementAddedToAnOldDocumentTakesItsForm) {
    // The starting documents hold no `/>` and no bare LF, so either one found after the additions
    // was put there by the writer.
    const auto origine = variante(lire_zip(reel("compound-nav-r21.drp")), true, [](std::size_t) { return false; });
    ArchiveResolve a = ArchiveResolve::depuis_entrees(origine);
    const std::string id = a.timelines()[0].id;
    NouvelElement couche;
    couche.nom = "Calque";
    couche.debut = 86400;
    couche.duree = 10;
    // The inner call runs first and returns the number of the new track, which the outer call then
    // fills.
    a.ajouter_element(id, TypePisteArchive::video, a.ajouter_piste(id, TypePisteArchive::video), couche);
    for (const auto& e : a.entrees()) {
        // `find` must return 0, meaning that the name starts with the folder; documents elsewhere
        // in the archive are skipped.
        if (e.nom.find("SeqContainer/") != 0) continue;
        EXPECT_EQ(e.contenu.find("/>"), std::string::npos) << e.nom;
        std::size_t lignes = 0, crlf = 0;
        for (std::size_t i = 0; i < e.contenu.size(); ++i)
            if (e.contenu[i] == '\n') {
                ++lignes;
                crlf += i > 0 && e.contenu[i - 1] == '\r';
            }
        // Without this, a document written on a single line would pass the next check as 0 equal
        // to 0.
        EXPECT_GT(lignes, 0u);
        EXPECT_EQ(crlf, lignes) << e.nom;
    }
}

// A project of Resolve 17 does not list its timelines in project.xml: they are found in the pool.
TEST(ArchiveDrp, TimelinesOfAProjectThatDoesNotListThemAreFoundInThePool) {
    auto entrees = lire_zip(reel("compound-nav-r21.drp"));
    // Read before the list is cut out, while the project still names its timelines.
    const auto attendues = ArchiveResolve::depuis_entrees(entrees).timelines();
    for (auto& e : entrees) {
        if (e.nom != "project.xml") continue;
        const auto debut = e.contenu.find("<TimelineHandleVec");
        const auto fin = e.contenu.find("</TimelineHandleVec>");
        ASSERT_NE(debut, std::string::npos);
        ASSERT_NE(fin, std::string::npos);
        // The length runs from the opening tag to the end of the closing one. With `debut` 10 and
        // `fin` 50, the closing tag being 20 characters long, 60 characters go, from 10 to 69.
        e.contenu.erase(debut, fin + std::strlen("</TimelineHandleVec>") - debut);
    }
    const auto trouvees = ArchiveResolve::depuis_entrees(entrees).timelines();
    ASSERT_EQ(trouvees.size(), attendues.size());
    // Ids are compared as sets because the pool need not give the timelines in the order of the
    // project's list.
    std::set<std::string> ids_attendus, ids_trouves;
    for (std::size_t i = 0; i < attendues.size(); ++i) {
        ids_attendus.insert(attendues[i].id);
        ids_trouves.insert(trouvees[i].id);
        EXPECT_FALSE(trouvees[i].id_conteneur.empty()) << trouvees[i].nom;
    }
    EXPECT_EQ(ids_trouves, ids_attendus);
}

TEST(ArchiveDrp, ProjectVersionIsReadAndKept) {
    ArchiveResolve a = ArchiveResolve::lire(reel("empty-project.drp"));
    EXPECT_EQ(a.version_projet(), 17);
    // The new number is checked on a second model read from the written file, so the change has to
    // reach the document and not just the object in memory.
    a.definir_version_projet(14);  // what a 19.1 Resolve accepts
    test::TempDir dossier;
    a.ecrire(dossier / "v14.drp");
    const ArchiveResolve b = ArchiveResolve::lire(dossier / "v14.drp");
    EXPECT_EQ(b.version_projet(), 14);
    EXPECT_EQ(b.tampon()->version_app, "21.0.0.0048") << "the stamp comment is left alone";
}

TEST(ArchiveDrp, AnItemGoesOnAGivenTrackOfAGivenTimeline) {
    ArchiveResolve a = ArchiveResolve::lire(reel("compound-nav-r21.drp"));
    const std::string id = a.timelines()[0].id;
    const int v3 = a.ajouter_piste(id, TypePisteArchive::video);
    // The timeline already has two video tracks, so the added one is number 3; the returned number
    // is what `ajouter_element` expects.
    EXPECT_EQ(v3, 3);
    NouvelElement couche;
    couche.nom = "Calque de réglage";
    couche.debut = 86400;
    couche.duree = 100;
    const std::string id_element = a.ajouter_element(id, TypePisteArchive::video, v3, couche);
    // The first item covers 86400 to 86499, so one starting at 86500 touches it without
    // overlapping. The end of a span is not part of it.
    couche.debut = 86500;
    a.ajouter_element(id, TypePisteArchive::video, v3, couche);
    // A taken span and a missing track are refused.
    couche.debut = 86450;
    // From 86450 for 100 images, this item would overlap both of those already placed.
    EXPECT_THROW(a.ajouter_element(id, TypePisteArchive::video, v3, couche), ErreurArchive);
    // Tracks are not created on demand: `ajouter_piste` has to be called first.
    EXPECT_THROW(a.ajouter_element(id, TypePisteArchive::video, 9, couche), ErreurArchive);
    EXPECT_THROW(a.ajouter_element("inconnu", TypePisteArchive::video, 1, couche), ErreurArchive);

    test::TempDir dossier;
    a.ecrire(dossier / "couche.drt");
    const ArchiveResolve b = ArchiveResolve::lire(dossier / "couche.drt");
    const auto s = b.sequence_de_timeline(id);
    ASSERT_TRUE(s);
    const PisteArchive* p = s->piste(TypePisteArchive::video, 3);
    ASSERT_TRUE(p);
    // Two items, not more: the refused calls left nothing behind on the track.
    ASSERT_EQ(p->elements.size(), 2u);
    EXPECT_EQ(p->elements[0].id, id_element);
    EXPECT_EQ(p->elements[0].nom, "Calque de réglage");
    EXPECT_EQ(p->elements[0].debut, 86400);
    EXPECT_EQ(p->elements[1].debut, 86500);
    // `couche.entree` was never set, and an item without it reads back as 0.
    EXPECT_EQ(p->elements[0].entree, 0);
    // The rest of the timeline and the other sequences are untouched.
    EXPECT_EQ(s->piste(TypePisteArchive::video, 1)->elements.size(), 2u);
    EXPECT_EQ(b.sequences().size(), 4u);
}

}  // namespace
}  // namespace vireline::ostravel::resolve
