// Resolve 21's own project exports through the simulator: ImportProject, then ExportProject,
// and what comes out has the same timelines (by id), tracks, items (name, Start, Duration,
// In) and start frames, and reads back the same way. Also the timeline archive calls as
// Resolve plays them (DRT export needs the live constant; a DRT import is named after the
// file, repeats get " 2", " 3", and brings new copies of its media).
#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

#include "clips_test_support.h"
#include "ostravel/resolve/archive_drp.h"
#include "ostravel/resolve/simulateur.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::resolve {
namespace {

namespace fs = std::filesystem;

// Looks only at the top level of the folder and keeps files whose extension is exactly ".drp";
// other files there, such as the .drx one used further down, are skipped.
std::vector<fs::path> archives_reelles() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(vireline::test::shared_dir() / "realdata/resolve"))
        if (e.path().extension() == ".drp") out.push_back(e.path());
    // Directory iteration has no specified order, so sorting makes each run go through the
    // archives in the same sequence.
    std::sort(out.begin(), out.end());
    return out;
}

// One line per track and per item: what must survive.
std::vector<std::string> resume(const SequenceArchive& s) {
    // Order counts here: the lines follow the order of tracks and elements in the sequence, so two
    // swapped items make the vectors differ. Item ids are left out, so a new id alone is no
    // difference.
    std::vector<std::string> out;
    for (const auto& p : s.pistes) {
        out.push_back(fmt::format("piste {} {}", static_cast<int>(p.type), p.index));
        for (const auto& e : p.elements)
            out.push_back(fmt::format("  {} {} {} {} {}", e.balise, e.nom, e.debut, e.duree, e.entree));
    }
    return out;
}

// Every sequence, keyed by what owns it: the timeline's id, or "compound <name>".
std::map<std::string, std::vector<std::string>> toutes_les_sequences(const ArchiveResolve& a) {
    // The result is compared as a whole between a source archive and its re-export, so whatever
    // goes into a key or a line must come back unchanged.
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& t : a.timelines()) {
        auto s = a.sequence_de_timeline(t.id);
        // A non-fatal check, because gtest's ASSERT macros can only be used in functions returning
        // void. The test below keeps running, and the next line avoids reading an empty optional.
        EXPECT_TRUE(s) << t.nom;
        // Id, name and start frame are part of the key, so a change in one of them shows up as one
        // key missing and another one extra.
        if (s) out["timeline " + t.id + " " + t.nom + " " + std::to_string(t.premiere_image)] = resume(*s);
    }
    // Compound clips hold a sequence of their own that no timeline id leads to; it is reached from
    // the pool clip through its sequence id. One whose sequence is not found is left out without a
    // failure here.
    for (const auto& c : a.clips_pool())
        if (c.balise == "Sm2MpCompoundClip")
            if (auto s = a.sequence(a.conteneur_de_sequence(c.id_sequence))) out["compound " + c.nom] = resume(*s);
    return out;
}

TEST(ArchiveConformite, EveryRealProjectSurvivesTheSimulator) {
    const auto fichiers = archives_reelles();
    // The exact count keeps an empty folder from passing with nothing checked. Adding or removing
    // a .drp file means changing this number.
    ASSERT_EQ(fichiers.size(), 4u);
    for (const fs::path& f : fichiers) {
        SCOPED_TRACE(f.filename().string());
        const ArchiveResolve source = ArchiveResolve::lire(f);
        const auto attendu = toutes_les_sequences(source);
        // Two empty maps would compare equal, so without this check an archive that reads as
        // nothing would pass the comparisons below.
        ASSERT_FALSE(attendu.empty());

        Simulateur sim;
        ProjectManager pm = sim.scriptapp().GetProjectManager();
        ASSERT_TRUE(pm.ImportProject(f.string(), "Importé"));
        // The refused second import must leave the first project usable, since that is the one
        // loaded next.
        EXPECT_FALSE(pm.ImportProject(f.string(), "Importé")) << "a taken name";

        // What the scripting API sees of it.
        Project projet = pm.LoadProject("Importé");
        ASSERT_TRUE(projet);
        const auto tls = source.timelines();
        // Fatal, because the loop uses the API's index to read the source list. The API counts
        // timelines from 1 and the vector from 0, so index 1 is matched with tls[0].
        ASSERT_EQ(projet.GetTimelineCount(), static_cast<int>(tls.size()));
        for (int i = 1; i <= projet.GetTimelineCount(); ++i) {
            Timeline t = projet.GetTimelineByIndex(i);
            const TimelineArchive& ta = tls[static_cast<std::size_t>(i - 1)];
            EXPECT_EQ(t.GetName(), ta.nom);
            EXPECT_EQ(t.GetUniqueId(), ta.id);
            EXPECT_EQ(t.GetStartFrame(), ta.premiere_image);
            const auto s = source.sequence_de_timeline(ta.id);
            for (const auto& p : s->pistes) {
                const std::string type = p.type == TypePisteArchive::audio ? "audio" : "video";
                const auto items = t.GetItemListInTrack(type, p.index);
                // Equal sizes are required before the loop, which uses the same k in both lists.
                ASSERT_EQ(items.size(), p.elements.size());
                for (std::size_t k = 0; k < items.size(); ++k) {
                    EXPECT_EQ(items[k].GetName(), p.elements[k].nom);
                    EXPECT_EQ(items[k].GetStart(), p.elements[k].debut);
                    // With a start of 100 and a duration of 50, the item covers frames 100 to 149
                    // and GetEnd must give 150.
                    EXPECT_EQ(items[k].GetEnd(), p.elements[k].debut + p.elements[k].duree) << "exclusive end";
                    EXPECT_EQ(items[k].GetLeftOffset(), p.elements[k].entree);
                }
            }
        }

        // Out again, and read back by the same reader.
        vireline::test::TempDir dossier;
        const fs::path sortie = dossier / "export.drp";
        ASSERT_TRUE(pm.ExportProject("Importé", sortie.string()));
        const ArchiveResolve exportee = ArchiveResolve::lire(sortie);
        // Timeline ids are in the keys, so this also proves that a project import followed by an
        // export keeps them, unlike the DRT import tested further down.
        EXPECT_EQ(toutes_les_sequences(exportee), attendu);
        // Counts every sequence in the archive, including one that neither a timeline nor a
        // compound clip leads to and that the map therefore misses.
        EXPECT_EQ(exportee.sequences().size(), source.sequences().size());
        EXPECT_EQ(exportee.version_projet(), 17);
        // The exported project carries the name given at import, not the one stored in the source
        // archive.
        EXPECT_EQ(exportee.nom_projet(), "Importé");

        // And once more through the simulator: nothing drifts.
        ASSERT_TRUE(pm.ImportProject(sortie.string(), "Deuxième"));
        ASSERT_TRUE(pm.ExportProject("Deuxième", (dossier / "deux.drp").string()));
        // Compared with the original source rather than with the first export, so a loss in either
        // pass is seen.
        EXPECT_EQ(toutes_les_sequences(ArchiveResolve::lire(dossier / "deux.drp")), attendu);
    }
}

TEST(ArchiveConformite, BadArchivesAreRefusedWithoutAProject) {
    Simulateur sim;
    ProjectManager pm = sim.scriptapp().GetProjectManager();
    // This file exists but is not a project archive, while the next path does not exist at all;
    // both must return false rather than throw.
    EXPECT_FALSE(pm.ImportProject((vireline::test::shared_dir() / "realdata/resolve/node-lut-ref.drx").string(), "X"));
    EXPECT_FALSE(pm.ImportProject("/nulle/part.drp", "Y"));
    // A refused import must not leave an empty project behind under the requested name.
    EXPECT_FALSE(pm.LoadProject("X"));
    EXPECT_FALSE(pm.LoadProject("Y"));
    EXPECT_FALSE(pm.ExportProject("Inconnu", "/tmp/jamais.drp"));
}

class ArchiveTimeline : public ::testing::Test {
protected:
    // Members are initialised in declaration order: the simulator must come first, because the
    // handles below are obtained from it, and it is destroyed after them.
    Simulateur sim;
    Resolve resolve = sim.scriptapp();
    ProjectManager pm = resolve.GetProjectManager();
    vireline::test::TempDir dossier;
    // Two seconds at 25 frames per second make 50 frames, the duration the export test expects for
    // the item.
    fs::path rush = test::clip_timecode("25", "00:00:00:00", 2.0);
    Timeline timeline;

    void SetUp() override {
        Simulateur::Scenario s;
        s.projet = "Essai";
        s.timeline = "Montage";
        s.cadence = 25;
        s.fichiers = {rush};
        timeline = sim.installer(s);
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use
        // the timeline without checking it again.
        ASSERT_TRUE(timeline);
    }
    // Asks for the current project at each call instead of keeping a handle from before SetUp,
    // when the scenario's project was not yet installed.
    MediaPool pool() { return pm.GetCurrentProject().GetMediaPool(); }
    // Counts the entries directly in the root folder. Timelines have an entry there too, so the
    // number is not just that of the media.
    std::size_t clips_du_pool() { return pool().GetRootFolder().GetClipList().size(); }
};

TEST_F(ArchiveTimeline, ExportNeedsTheLiveConstant) {
    struct Cas {
        const char* nom;
        Valeur type;
        bool accepte;
    };
    // Only the value obtained from the live Resolve object is accepted. The constant's name, a
    // plain text, an arbitrary integer and a boolean must all be refused.
    const std::vector<Cas> cas = {{"live", resolve.EXPORT_DRT(), true},
                                  {"name", Valeur("EXPORT_DRT"), false},
                                  {"text", Valeur("drt"), false},
                                  {"other", Valeur(std::int64_t{12345}), false},
                                  {"bool", Valeur(true), false}};
    for (const auto& c : cas) {
        const fs::path f = dossier / (std::string(c.nom) + ".drt");
        EXPECT_EQ(timeline.Export(f.string(), c.type), c.accepte) << c.nom;
        // The file must exist exactly when the call succeeded, so a refused export may not leave
        // an empty or partial file.
        EXPECT_EQ(fs::exists(f), c.accepte) << c.nom;
    }
    const ArchiveResolve a = ArchiveResolve::lire(dossier / "live.drt");
    ASSERT_EQ(a.timelines().size(), 1u);
    EXPECT_EQ(a.timelines()[0].id, timeline.GetUniqueId());
    EXPECT_EQ(a.timelines()[0].premiere_image, timeline.GetStartFrame());
    const auto s = a.sequence_de_timeline(timeline.GetUniqueId());
    ASSERT_TRUE(s);
    // Track numbers start at 1, as in the scripting API. The result is a pointer and is checked
    // before it is used.
    const PisteArchive* v1 = s->piste(TypePisteArchive::video, 1);
    ASSERT_TRUE(v1);
    ASSERT_EQ(v1->elements.size(), 1u);
    EXPECT_EQ(v1->elements[0].nom, rush.filename().string());
    EXPECT_EQ(v1->elements[0].debut, timeline.GetStartFrame());
    EXPECT_EQ(v1->elements[0].duree, 50);
    // The archive holds an absolute path with "." and ".." removed, so the expected path is
    // normalised the same way before comparing.
    EXPECT_EQ(v1->elements[0].chemin_media, fs::absolute(rush).lexically_normal().string());
    EXPECT_EQ(a.version_projet(), 17);
}

// Resolve writes an NTSC rate as the exact ratio (29.97 → 30000/1001: 286b55e253f83d40 in the real
// media-clip-h264.drp), in the items' <MediaFrameRate> and the timeline clip's <FrameRate>.
TEST(ArchiveConformite, ExportedRatesAreWrittenAsResolveWritesThem) {
    // The same rate in three forms: the text given to the clip generator, the rounded number given
    // to the timeline, and the value that must be in the archive.
    struct Cas {
        const char* texte;  // the rush's and the timeline's rate
        double cadence;
        double ecrite;
    };
    const Cas cas[] = {{"25", 25, 25},
                       {"30000/1001", 29.97, 30000.0 / 1001.0},
                       {"24000/1001", 23.976, 24000.0 / 1001.0},
                       {"60000/1001", 59.94, 60000.0 / 1001.0}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte);
        Simulateur sim;
        Simulateur::Scenario s;
        s.projet = "Essai";
        s.timeline = "Montage";
        s.cadence = c.cadence;
        s.fichiers = {test::clip_timecode(c.texte, "00:00:00:00", 1.0)};
        Timeline timeline = sim.installer(s);
        ASSERT_TRUE(timeline);
        vireline::test::TempDir dossier;
        const fs::path f = dossier / "montage.drt";
        ASSERT_TRUE(timeline.Export(f.string(), sim.scriptapp().EXPORT_DRT()));
        const ArchiveResolve a = ArchiveResolve::lire(f);
        const auto seq = a.sequence_de_timeline(timeline.GetUniqueId());
        ASSERT_TRUE(seq);
        const PisteArchive* v1 = seq->piste(TypePisteArchive::video, 1);
        ASSERT_TRUE(v1);
        ASSERT_EQ(v1->elements.size(), 1u);
        ASSERT_TRUE(v1->elements[0].cadence_media);
        // An exact comparison of doubles on purpose: 30000/1001 is 29.97002997..., so an archive
        // holding the rounded 29.97 fails.
        EXPECT_EQ(*v1->elements[0].cadence_media, c.ecrite);
        // Records that at least one clip was compared. Without it the loop would pass when no pool
        // clip matches the sequence or has a rate.
        bool clip_timeline = false;
        for (const auto& clip : a.clips_pool()) {
            if (clip.id_sequence != seq->id_sequence || !clip.cadence) continue;
            clip_timeline = true;
            EXPECT_EQ(*clip.cadence, c.ecrite);
        }
        EXPECT_TRUE(clip_timeline);
    }
}

TEST_F(ArchiveTimeline, DrtImportIsNamedAfterTheFileAndDuplicatesItsMedia) {
    const fs::path f = dossier / "rt_drt.drt";
    ASSERT_TRUE(timeline.Export(f.string(), resolve.EXPORT_DRT()));
    // Taken after the export and before the first import, so the difference measured below comes
    // from the imports alone.
    const std::size_t avant = clips_du_pool();
    const auto items_source = timeline.GetItemListInTrack("video", 1);

    Dict options;
    // Neither option has an effect on a DRT: the names below come from the file's stem, and the
    // media is added although importSourceClips is false.
    options[Cle("timelineName")] = std::string("Ignoré");
    options[Cle("importSourceClips")] = false;
    std::vector<Timeline> importees;
    for (int i = 0; i < 3; ++i) importees.push_back(pool().ImportTimelineFromFile(f.string(), options));
    ASSERT_TRUE(importees[0] && importees[1] && importees[2]);
    EXPECT_EQ(importees[0].GetName(), "rt_drt");
    EXPECT_EQ(importees[1].GetName(), "rt_drt 2");
    EXPECT_EQ(importees[2].GetName(), "rt_drt 3");
    // Each import adds its timeline's entry and another copy of the media to the pool.
    EXPECT_EQ(clips_du_pool(), avant + 3 * 2);

    const auto items = importees[0].GetItemListInTrack("video", 1);
    ASSERT_EQ(items.size(), items_source.size());
    // Positions and source offset are kept while the ids checked below are all new: item, timeline
    // and media pool clip.
    EXPECT_EQ(items[0].GetStart(), items_source[0].GetStart());
    EXPECT_EQ(items[0].GetEnd(), items_source[0].GetEnd());
    EXPECT_EQ(items[0].GetLeftOffset(), items_source[0].GetLeftOffset());
    EXPECT_NE(items[0].GetUniqueId(), items_source[0].GetUniqueId()) << "new item ids";
    EXPECT_NE(importees[0].GetUniqueId(), timeline.GetUniqueId());
    EXPECT_NE(items[0].GetMediaPoolItem().GetUniqueId(), items_source[0].GetMediaPoolItem().GetUniqueId());
    EXPECT_EQ(importees[0].GetItemListInTrack("audio", 1).size(), timeline.GetItemListInTrack("audio", 1).size());
}

TEST_F(ArchiveTimeline, AnAddedItemComesInThroughTheImport) {
    // What a later pass does: export, add an item to a track of the timeline by its id, import.
    const fs::path f = dossier / "avec_calque.drt";
    ASSERT_TRUE(timeline.Export(f.string(), resolve.EXPORT_DRT()));
    ArchiveResolve a = ArchiveResolve::lire(f);
    // The returned track number is passed to the next call, so the item lands on the new track.
    // The timeline had one video track, hence the 2 expected after the import.
    const int piste = a.ajouter_piste(timeline.GetUniqueId(), TypePisteArchive::video);
    NouvelElement calque;
    calque.nom = "Adjustment Clip";
    // An absolute timeline frame, not an offset from the timeline's start. Starting at +10 for 20
    // frames, the item ends at +30.
    calque.debut = timeline.GetStartFrame() + 10;
    calque.duree = 20;
    a.ajouter_element(timeline.GetUniqueId(), TypePisteArchive::video, piste, calque);
    // The changes exist only in memory until this call, which replaces the exported file that the
    // import then reads.
    a.ecrire(f);

    Timeline t = pool().ImportTimelineFromFile(f.string());
    ASSERT_TRUE(t);
    ASSERT_EQ(t.GetTrackCount("video"), 2);
    const auto items = t.GetItemListInTrack("video", 2);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].GetName(), "Adjustment Clip");
    EXPECT_EQ(items[0].GetStart(), timeline.GetStartFrame() + 10);
    EXPECT_EQ(items[0].GetEnd(), timeline.GetStartFrame() + 30);
}

TEST_F(ArchiveTimeline, OtherFormatsAndBadFilesGiveNothing) {
    const fs::path drt = dossier / "bonne.drt";
    ASSERT_TRUE(timeline.Export(drt.string(), resolve.EXPORT_DRT()));
    const std::size_t avant = pm.GetCurrentProject().GetTimelineCount();
    vireline::test::write_file(dossier / "cassee.drt", "pas une archive");
    EXPECT_FALSE(pool().ImportTimelineFromFile((dossier / "cassee.drt").string()));
    Dict options;
    // "Montage" is the timeline created in SetUp. For an XML file the requested name counts, so
    // the clash is enough for a refusal, whereas the DRT imports above ignored this option.
    options[Cle("timelineName")] = std::string("Montage");
    vireline::test::write_file(dossier / "montage.xml", "<xmeml/>");
    EXPECT_FALSE(pool().ImportTimelineFromFile((dossier / "montage.xml").string(), options)) << "a taken name";
    // Both failed imports must leave the project with as many timelines as before, not just return
    // an empty handle.
    EXPECT_EQ(static_cast<std::size_t>(pm.GetCurrentProject().GetTimelineCount()), avant);
}

}  // namespace
}  // namespace vireline::ostravel::resolve
