// The colour layers against the simulated Resolve, on a timeline of real Resolve 21 structure
// (compound-nav-r21.drp imported): laid through the timeline archive, dosed, removed, and a
// refused import that leaves the editor's timeline as it was.

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ostravel/couleur/calques_archive.h"
#include "ostravel/couleur/calques_colo.h"
#include "ostravel/couleur/dosage_lut.h"
#include "ostravel/couleur/modele_calque.h"
#include "ostravel/montage/etapes_externes.h"
#include "ostravel/resolve/archive_drp.h"
#include "ostravel/resolve/simulateur.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::couleur::test {
namespace {

namespace fs = std::filesystem;
using namespace resolve;
using nlohmann::json;
using vireline::test::TempDir;
using vireline::test::write_file;

// A copy of an item in plain values. It stays as taken while the timeline changes, which lets a
// test compare before and after with ==.
struct Lu {
    std::string type;
    int piste;
    std::string nom;
    std::int64_t debut, fin;
    bool operator==(const Lu&) const = default;
};

// Lists video tracks before audio, each from track 1 up, since tracks are numbered from 1. Two
// results are equal only if the order matches too.
std::vector<Lu> items(const Timeline& t) {
    std::vector<Lu> out;
    for (const std::string type : {"video", "audio"})
        for (int p = 1; p <= t.GetTrackCount(type); ++p)
            for (const auto& it : t.GetItemListInTrack(type, p))
                out.push_back({type, p, it.GetName(), it.GetStart(), it.GetEnd()});
    return out;
}

// Looks for the exact name and returns the first match. When there is none the default Timeline
// tests as false, which the callers use to check that a copy exists or is gone.
Timeline nommee(const Project& p, const std::string& nom) {
    for (int i = 1; i <= p.GetTimelineCount(); ++i)
        if (Timeline t = p.GetTimelineByIndex(i); t.GetName() == nom) return t;
    return {};
}

// Counts through all nested folders, so a clip left behind by a cancelled import is noticed
// wherever it was put.
int clips_du_pool(const Folder& d) {
    int n = static_cast<int>(d.GetClipList().size());
    for (const auto& s : d.GetSubFolderList()) n += clips_du_pool(s);
    return n;
}

class CalquesResolve : public ::testing::Test {
protected:
    // Members are initialised in this order: maitre is built from t, so it has to come after it.
    // The handles come after sim and are therefore destroyed before the simulator they talk to.
    TempDir t{"vireline_calques_test_"};
    fs::path maitre = t / "LUT";
    std::unique_ptr<Simulateur> sim;
    Resolve resolve;
    Project projet;
    Timeline timeline;
    std::string nom;
    OptionsCalques options;

    void SetUp() override {
        // The smallest cube the tests can use: a size of 2 needs 2 × 2 × 2 = 8 rows, here all the
        // same grey.
        std::string cube = "LUT_3D_SIZE 2\n";
        for (int i = 0; i < 8; ++i) cube += "0.5 0.5 0.5\n";
        write_file(maitre / LUT_LOOK, cube);
        Simulateur::Options o;
        o.dossier_lut_maitre = maitre;
        sim = std::make_unique<Simulateur>(o);
        resolve = sim->scriptapp();
        ProjectManager pm = resolve.GetProjectManager();
        // A fatal assertion in SetUp makes the framework skip the test body, so the tests never
        // run on a project that failed to import.
        ASSERT_TRUE(
            pm.ImportProject((vireline::test::shared_dir() / "realdata/resolve/compound-nav-r21.drp").string(), "Nav"));
        projet = pm.LoadProject("Nav");
        ASSERT_TRUE(projet);
        timeline = projet.GetTimelineByIndex(1);
        ASSERT_TRUE(projet.SetCurrentTimeline(timeline));
        // The name is kept as text because laying the layers renames this timeline; asking the
        // handle later would return the new name.
        nom = timeline.GetName();
        options.dossier_lut = maitre;
    }
};

// Follows one timeline through the whole cycle: laid, exported and read back, dosed again,
// removed, then refused. Each stage works on the state left by the one before, so the order of the
// blocks cannot be changed.
TEST_F(CalquesResolve, LaidThroughTheArchiveThenDosedThenRemoved) {
    // Taken before anything is laid; each later comparison rests on this copy.
    const std::vector<Lu> origine = items(timeline);
    const std::int64_t debut = timeline.GetStartFrame(), fin = timeline.GetEndFrame();
    // Without a shot on V1 the comparisons below would hold for an empty timeline and prove
    // little.
    ASSERT_FALSE(timeline.GetItemListInTrack("video", 1).empty());
    std::vector<int> etapes;
    const PoseCalques pose = poser_calques(
        resolve, Timeline(), 30,
        [&](int n, int total, const std::string&) {
            EXPECT_EQ(total, 5);
            etapes.push_back(n);
        },
        options);
    EXPECT_EQ(etapes, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(pose.resultat["timeline"], nom);
    EXPECT_EQ(pose.resultat["avant"], nom + " — avant colo");
    EXPECT_EQ(pose.resultat["morceaux"], 1);
    EXPECT_EQ(pose.resultat["bandes"], 120.0);  // the timeline answers no height; the project's 1080
    EXPECT_EQ(pose.resultat["dosage"], 30);

    // The new timeline is current under the name; the former keeps every item under "— avant colo".
    const Timeline nouvelle = projet.GetCurrentTimeline();
    EXPECT_EQ(nouvelle.GetName(), nom);
    // The name has moved to another object: the current timeline is a new one, and the handle held
    // by the fixture still points to the former one.
    EXPECT_NE(nouvelle.GetUniqueId(), timeline.GetUniqueId());
    const Timeline avant = nommee(projet, nom + " — avant colo");
    ASSERT_TRUE(avant);
    EXPECT_EQ(items(avant), origine);
    // With the two layers filtered out by name, the rest must equal the original list, tracks and
    // frames included. This catches a reimport that shifts or loses a shot.
    std::vector<Lu> sans_calques;
    for (const auto& i : items(nouvelle))
        if (i.nom != NOM_CALQUE_BANDES && i.nom != NOM_CALQUE_LOOK) sans_calques.push_back(i);
    EXPECT_EQ(sans_calques, origine);

    const auto v5 = nouvelle.GetItemListInTrack("video", 5);
    ASSERT_EQ(v5.size(), 1u);
    EXPECT_EQ(v5[0].GetName(), NOM_CALQUE_BANDES);
    // If the property does not hold a number, value_or gives −1, so the check fails with a
    // readable value.
    EXPECT_EQ(v5[0].GetProperty("CropTop").nombre().value_or(-1), 120.0);
    EXPECT_EQ(v5[0].GetProperty("CropBottom").nombre().value_or(-1), 120.0);
    const auto v4 = nouvelle.GetItemListInTrack("video", 4);
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_EQ(v4[0].GetStart(), debut);
    EXPECT_EQ(v4[0].GetEnd(), fin);
    const NodeGraph g = v4[0].GetNodeGraph();
    ASSERT_EQ(g.GetNumNodes(), 2);
    EXPECT_EQ(g.GetNodeLabel(2), NOEUD_LUT);
    // The dosage is part of the file name, and the path is relative to the master LUT folder,
    // which is why the next line looks for the file under maitre.
    EXPECT_EQ(g.GetLUT(2), "Vireline/Adagio 01 30%.cube");
    EXPECT_TRUE(fs::is_regular_file(maitre / "Vireline/Adagio 01 30%.cube"));

    // Exported again: V4 and V5 elements at the right frames, In at start − 37.
    const fs::path drt = t / "relu.drt";
    // Read back from an exported archive, because the position inside the source is checked there
    // and not through the timeline items.
    ASSERT_TRUE(nouvelle.Export(drt.string(), resolve.EXPORT_DRT()));
    const ArchiveResolve a = ArchiveResolve::lire(drt);
    const std::string entree = entree_sequence(a, nouvelle.GetUniqueId(), nom);
    for (int piste : {4, 5}) {
        const auto lus = items_piste_video(*a.document(entree), piste);
        ASSERT_EQ(lus.size(), 1u) << piste;
        EXPECT_EQ(lus[0].debut, debut);
        EXPECT_EQ(lus[0].duree, fin - debut);
        EXPECT_EQ(lus[0].entree, debut - DECALAGE_IN);
    }

    // Dosed at 50: only the LUT of the tree layer changes.
    const json dose = doser_calques(resolve, 50, options);
    EXPECT_EQ(dose["calques"], 1);
    EXPECT_EQ(dose["dosage"], 50);
    // Still the original items and two layers: dosing changes the existing layer in place and does
    // not lay another.
    EXPECT_EQ(items(nouvelle).size(), sans_calques.size() + 2);
    EXPECT_EQ(nouvelle.GetItemListInTrack("video", 4)[0].GetNodeGraph().GetLUT(2), "Vireline/Adagio 01 50%.cube");
    EXPECT_EQ(nouvelle.GetItemListInTrack("video", 5)[0].GetProperty("CropTop").nombre().value_or(-1), 120.0);

    // An editor's own item on V4, after the end: removal leaves it.
    MediaPoolItem genere = sim->ajouter_clip_genere("Ajustement maison", 24, 24, "Adjustment Clip");
    // The end frame is exclusive, so an item placed at fin starts right after the layer without
    // overlapping it. It is an adjustment clip on the same track, so removal cannot go by track or
    // by kind alone.
    ASSERT_EQ(projet.GetMediaPool().AppendToTimeline({AppendRecord{genere, {}, {}, {}, 4, fin}}).size(), 1u);
    const json retire = annuler_calques(resolve, options);
    EXPECT_EQ(retire["retires"], 2);
    std::vector<Lu> attendu = origine;
    attendu.push_back({"video", 4, "Ajustement maison", fin, fin + 24});
    std::vector<Lu> reste = items(nouvelle);
    // The expected item was added at the end of the list, after the audio, while items() puts it
    // among the video. Both lists are sorted by type, track and start so that only their content
    // is compared.
    std::sort(reste.begin(), reste.end(), [](const Lu& x, const Lu& y) {
        return std::tie(x.type, x.piste, x.debut) < std::tie(y.type, y.piste, y.debut);
    });
    std::sort(attendu.begin(), attendu.end(), [](const Lu& x, const Lu& y) {
        return std::tie(x.type, x.piste, x.debut) < std::tie(y.type, y.piste, y.debut);
    });
    EXPECT_EQ(reste, attendu);

    // Laid again: refused while the editor's item is on V4, nothing changed.
    const int count = projet.GetTimelineCount();
    try {
        poser_calques(resolve, Timeline(), 30, {}, options);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("« Ajustement maison »"), std::string::npos) << e.what();
    }
    EXPECT_EQ(projet.GetTimelineCount(), count);
}

TEST_F(CalquesResolve, ARefusedImportLeavesTheTimelineAsItWas) {
    const std::vector<Lu> origine = items(timeline);
    const int timelines = projet.GetTimelineCount();
    // The pool is counted as well as the timelines, since an attempt that fails could leave clips
    // there without showing in any timeline.
    const int clips = clips_du_pool(projet.GetMediaPool().GetRootFolder());
    sim->refuser("ImportTimelineFromFile");
    try {
        poser_calques(resolve, Timeline(), 30, {}, options);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Resolve a refusé la timeline. Rien n'a changé.");
    }
    EXPECT_EQ(projet.GetTimelineCount(), timelines);
    // Comparing identifiers proves that it is the same timeline and not a copy that took its name;
    // the name check on the next line then shows that any renaming was undone.
    EXPECT_EQ(projet.GetCurrentTimeline().GetUniqueId(), timeline.GetUniqueId());
    EXPECT_EQ(timeline.GetName(), nom);
    EXPECT_EQ(items(timeline), origine);
    EXPECT_EQ(clips_du_pool(projet.GetMediaPool().GetRootFolder()), clips);
}

TEST_F(CalquesResolve, AnIncompleteReimportIsDiscarded) {
    const std::vector<Lu> origine = items(timeline);
    const int timelines = projet.GetTimelineCount();
    // Resolve gives back a timeline that lost a shot: the import is deleted, the original kept.
    sim->repondre("ImportTimelineFromFile", [&](const Liste&) -> std::optional<Valeur> {
        Timeline vide = projet.GetMediaPool().CreateEmptyTimeline(nom);
        return Valeur(vide.objet());
    });
    EXPECT_THROW(poser_calques(resolve, Timeline(), 30, {}, options), std::runtime_error);
    EXPECT_EQ(projet.GetTimelineCount(), timelines);
    EXPECT_EQ(projet.GetCurrentTimeline().GetUniqueId(), timeline.GetUniqueId());
    EXPECT_EQ(timeline.GetName(), nom);
    EXPECT_EQ(items(timeline), origine);
}

TEST_F(CalquesResolve, MissingLookIsSaidBeforeAnythingChanges) {
    // The fixture wrote this file in SetUp; removing it stands for a machine where the look was
    // never installed. Both laying and dosing must then say what is missing.
    fs::remove(maitre / LUT_LOOK);
    const std::vector<Lu> origine = items(timeline);
    const int timelines = projet.GetTimelineCount();
    try {
        poser_calques(resolve, Timeline(), 30, {}, options);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((maitre / "Panasonic").string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(items(timeline), origine);
    EXPECT_EQ(projet.GetTimelineCount(), timelines);
    EXPECT_EQ(timeline.GetName(), nom);
    try {
        doser_calques(resolve, 40, options);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Adagio 01.cube"), std::string::npos) << e.what();
    }
}

// The tree capture: an adjustment clip on V4 of a timeline where the editor built the tree in
// Resolve becomes the tree template of the next pose, in the editor's own templates folder.
TEST_F(CalquesResolve, TheTreeCapturedFromV4IsTheOneTheNextPoseLays) {
    // This folder takes precedence for the tree template: what is captured into it is what
    // poser_calques lays at the end of the test.
    options.modeles_utilisateur = t / "mes modèles";
    const fs::path capture = options.modeles_utilisateur / MODELE_ARBRE;
    // A marker standing for an earlier template. After the refused captures it must still be
    // there, so a refusal may not touch the file.
    write_file(capture, "ancien");
    MediaPool pool = projet.GetMediaPool();
    Timeline arbre = pool.CreateEmptyTimeline("Arbre");
    ASSERT_TRUE(arbre);
    ASSERT_TRUE(projet.SetCurrentTimeline(arbre));
    // A new timeline has one video track; three more make V4 the last one, and V9 below does not
    // exist.
    for (int i = 1; i < 4; ++i) ASSERT_TRUE(arbre.AddTrack("video"));
    MediaPoolItem ajust = sim->ajouter_clip_genere("Adjustment Clip", 24, 48, "Adjustment Clip");
    const auto poses = pool.AppendToTimeline({AppendRecord{ajust, {}, {}, {}, 4, arbre.GetStartFrame()}});
    ASSERT_EQ(poses.size(), 1u);

    // A graph of one node, an empty track, a missing one: the message, the template untouched.
    sim->definir_noeuds(poses[0], {"Seul"});
    // V4 holds a clip with a single node, V2 is empty and V9 is missing. The three causes share
    // one message, which names the track asked for.
    for (int piste : {4, 2, 9}) {
        try {
            capturer_arbre(resolve, piste, options);
            ADD_FAILURE() << piste;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "V" + std::to_string(piste) + " ne porte pas d'arbre à nœuds.");
        }
    }
    EXPECT_EQ(vireline::test::read_file(capture), "ancien");

    // The last node carries the label NOEUD_LUT, by which the next pose finds where to put the
    // look. It is node 3 here and node 2 in the built-in tree, so a fixed index would not do.
    sim->definir_noeuds(poses[0], {"Balance", "CST V-Log → Rec.709", NOEUD_LUT});
    const json r = capturer_arbre(resolve, 4, options);
    EXPECT_EQ(r["timeline"], "Arbre");
    EXPECT_EQ(r["noeuds"], 3);
    EXPECT_EQ(r["modele"], capture.string());
    const std::string ecrit = vireline::test::read_file(capture);
    EXPECT_NO_THROW(ModeleCalque::lire(capture, SorteModele::arbre));
    // The captured clip was called "Adjustment Clip" but the template bears the layer's own name,
    // the one by which a laid layer is recognised afterwards.
    EXPECT_NE(ecrit.find(std::string("<Name>") + NOM_CALQUE_LOOK + "</Name>"), std::string::npos) << ecrit;
    EXPECT_EQ(ecrit.find("MediaRef"), std::string::npos) << "the pool clip of another archive";
    // Counts the entries of the folder: the template must be alone there, so any intermediate file
    // has to be gone once the capture returns.
    EXPECT_EQ(std::count_if(fs::directory_iterator(capture.parent_path()), fs::directory_iterator(),
                            [](const auto&) { return true; }),
              1)
        << "no temporary left beside it";

    // The next pose lays that tree on V4, the look on its "LUT/Look" node; exported, the layer
    // carries it in its grade.
    ASSERT_TRUE(projet.SetCurrentTimeline(timeline));
    const PoseCalques pose = poser_calques(resolve, timeline, 30, {}, options);
    const auto v4 = pose.timeline.GetItemListInTrack("video", 4);
    ASSERT_EQ(v4.size(), 1u);
    const NodeGraph g = v4[0].GetNodeGraph();
    ASSERT_EQ(g.GetNumNodes(), 3);
    EXPECT_EQ(g.GetNodeLabel(2), "CST V-Log → Rec.709");
    EXPECT_EQ(g.GetLUT(3), "Vireline/Adagio 01 30%.cube");
    const fs::path drt = t / "posee.drt";
    ASSERT_TRUE(pose.timeline.Export(drt.string(), resolve.EXPORT_DRT()));
    const auto seq = ArchiveResolve::lire(drt).sequence_de_timeline(pose.timeline.GetUniqueId());
    ASSERT_TRUE(seq);
    const PisteArchive* p4 = seq->piste(TypePisteArchive::video, 4);
    // The pointer is tested before it is followed, and the assertion stops the test if the track
    // is missing, so the lines below can use the first element.
    ASSERT_TRUE(p4 && p4->elements.size() == 1u);
    ASSERT_TRUE(p4->elements[0].etalonnage);
    EXPECT_NE(p4->elements[0].etalonnage->find("CST V-Log → Rec.709"), std::string::npos);
}

// The layers carry the worked timeline's rate, as Resolve writes it, in the archive imported.
TEST(CalquesCadence, TheImportedLayersCarryTheTimelinesRate) {
    // The hex field is the rate as a double with its least significant byte first: 25 is
    // 0x4039000000000000, hence 0000000000003940. For "29.97" the exact ratio 30000 / 1001 is
    // stored, so encoding 29.97 itself would give other digits.
    struct Cas {
        std::string cadence;
        double fps;
        std::string hex;
    };
    const Cas cas[] = {{"25", 25, "0000000000003940"}, {"29.97", 30000.0 / 1001.0, "286b55e253f83d40"}};
    for (const auto& [cadence, fps, hex] : cas) {
        SCOPED_TRACE(cadence);
        // A new folder for each rate: copy_file below refuses to write over an existing file, so
        // sharing one would make the second round fail.
        TempDir t{"vireline_calques_cadence_"};
        std::string cube = "LUT_3D_SIZE 2\n";
        for (int i = 0; i < 8; ++i) cube += "0.5 0.5 0.5\n";
        write_file(t / "LUT" / LUT_LOOK, cube);
        Simulateur::Options o;
        o.dossier_lut_maitre = t / "LUT";
        Simulateur sim(o);
        const Resolve resolve = sim.scriptapp();
        Project projet = resolve.GetProjectManager().CreateProject("Cadence");
        ASSERT_TRUE(projet.SetSetting("timelineFrameRate", cadence));
        MediaPool pool = projet.GetMediaPool();
        Timeline tl = pool.CreateEmptyTimeline("Film");
        ASSERT_TRUE(projet.SetCurrentTimeline(tl));
        MediaPoolItem plan = sim.ajouter_clip_genere("P1188448.MOV", fps, 60, "Video");
        ASSERT_EQ(pool.AppendToTimeline({AppendRecord{plan, {}, {}, {}, 1, tl.GetStartFrame()}}).size(), 1u);
        const fs::path importee = t / "importee.drt";
        // The archive is copied while the import is being called, because the test reads it after
        // the pose has finished. Returning nullopt hands the call back to the simulator, so the
        // pose goes on normally.
        sim.repondre("ImportTimelineFromFile", [&](const Liste& a) -> std::optional<Valeur> {
            fs::copy_file(a.at(0).comme_texte(), importee);
            return std::nullopt;  // then imported as usual
        });
        OptionsCalques options;
        options.dossier_lut = t / "LUT";
        // This folder is never created, so no captured tree can be found in it and the layers come
        // from the built-in templates.
        options.modeles_utilisateur = t / "aucun";
        poser_calques(resolve, Timeline(), 30, {}, options);
        const ArchiveResolve a = ArchiveResolve::lire(importee);
        const pugi::xml_document* seq = a.document(entree_sequence(a, tl.GetUniqueId(), "Film"));
        for (int piste : {4, 5}) {
            const pugi::xml_node el = element_video(*seq, piste, tl.GetStartFrame());
            ASSERT_TRUE(el) << piste;
            // The rate takes the first eight bytes and is followed by eight zero bytes. Both
            // layers are checked, as each has its own copy of the value.
            EXPECT_EQ(texte_enfant(el.child("Sm2TiVideoClip"), "MediaFrameRate"), hex + "0000000000000000") << piste;
        }
    }
}

// With a name, the timeline whose name ends with it is the one treated, and made current.
TEST_F(CalquesResolve, TheTimelineIsFoundByTheEndOfItsName) {
    MediaPool pool = projet.GetMediaPool();
    Timeline autre = pool.CreateEmptyTimeline("Mariage — montage");
    Timeline seconde = pool.CreateEmptyTimeline("Repas — montage");
    ASSERT_TRUE(autre && seconde);
    ASSERT_TRUE(projet.SetCurrentTimeline(timeline));
    // A timeline handed over by the caller wins over the name, even though "montage" also ends the
    // name of the earlier one.
    EXPECT_EQ(timeline_a_poser(projet, seconde, "montage").GetUniqueId(), seconde.GetUniqueId())
        << "held by the caller";
    EXPECT_EQ(timeline_a_poser(projet, Timeline(), "").GetUniqueId(), timeline.GetUniqueId()) << "the current one";
    // Two names end with this text, so the lower index decides. The call also has an effect,
    // checked two lines below: the timeline found becomes the current one.
    EXPECT_EQ(timeline_a_poser(projet, Timeline(), "— montage").GetUniqueId(), autre.GetUniqueId())
        << "first in index order";
    EXPECT_EQ(projet.GetCurrentTimeline().GetUniqueId(), autre.GetUniqueId());
    EXPECT_EQ(timeline_a_poser(projet, Timeline(), "Repas — montage").GetUniqueId(), seconde.GetUniqueId());
    try {
        timeline_a_poser(projet, Timeline(), "Baptême");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "timeline introuvable : Baptême");
    }
    EXPECT_EQ(projet.GetCurrentTimeline().GetUniqueId(), seconde.GetUniqueId()) << "unchanged by a miss";
}

// The assembly's step: the layers on the timeline it has just built, whose copy from before is
// then deleted; the step answers the timeline that now holds the edit.
TEST_F(CalquesResolve, TheAssemblyStepKeepsNoCopyFromBefore) {
    const std::vector<Lu> origine = items(timeline);
    // The step takes no options, so the LUT folder is passed through the environment.
    ASSERT_EQ(::setenv(VARIABLE_DOSSIER_LUT, maitre.c_str(), 1), 0);
    Timeline posee;
    // EXPECT is used rather than ASSERT because a fatal assertion would return here and leave the
    // variable set for the tests that follow.
    EXPECT_NO_THROW(posee = montage::poser_calques(resolve, projet, timeline));
    ::unsetenv(VARIABLE_DOSSIER_LUT);
    ASSERT_TRUE(posee);
    EXPECT_EQ(posee.GetName(), nom);
    // Unlike a pose asked for directly, the step deletes the former timeline, so the result it
    // returns is the only one that holds the edit.
    EXPECT_FALSE(nommee(projet, nom + " — avant colo"));
    EXPECT_EQ(posee.GetItemListInTrack("video", 4).size(), 1u);
    // Counted in the copy taken before the step, since the original timeline no longer exists at
    // this point and its handle cannot be asked.
    const auto v1 =
        std::count_if(origine.begin(), origine.end(), [](const Lu& l) { return l.type == "video" && l.piste == 1; });
    EXPECT_EQ(static_cast<long>(posee.GetItemListInTrack("video", 1).size()), static_cast<long>(v1));
}

}  // namespace
}  // namespace vireline::ostravel::couleur::test
