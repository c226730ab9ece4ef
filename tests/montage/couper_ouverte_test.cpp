// Trimming the open timeline: a new timeline beside it, the open one never touched.

#include <gtest/gtest.h>

#include "montage_fixture.h"
#include "ostravel/coupe/morceau.h"
#include "ostravel/montage/couper_ouverte.h"
#include "ostravel/resolve/connexion.h"

namespace vireline::ostravel::montage::test {
namespace {

using namespace resolve;
using vireline::test::copy_to;
using vireline::test::TempDir;

class CoupeOuverte : public ::testing::Test {
protected:
    TempDir t;
    std::unique_ptr<Simulateur> sim = simulateur();
    Resolve resolve = sim->scriptapp();
    ProjectManager pm = resolve.GetProjectManager();
    Project projet;
    Timeline ouverte;

    void SetUp() override {
        const fs::path c25 = clip_genere(25, "1");
        const fs::path a = copy_to(c25, t.path() / "01 - Mairie" / "a.mov");
        const fs::path b = copy_to(c25, t.path() / "01 - Mairie" / "b.mov");
        const fs::path r = copy_to(c25, t.path() / "04 - B-roll" / "r.mov");
        projet = pm.CreateProject("Essai");
        // The rate is fixed before the timeline is created, and the frame numbers expected below
        // count on it: at 25 frames per second, 0.2 s is 5 frames.
        ASSERT_TRUE(projet.SetSetting("timelineFrameRate", "25"));
        MediaPool pool = projet.GetMediaPool();
        auto items = pool.ImportMedia({a.string(), b.string(), r.string()});
        ASSERT_EQ(items.size(), 3u);
        ouverte = pool.CreateEmptyTimeline("Edit");
        ASSERT_TRUE(ouverte);
        projet.SetCurrentTimeline(ouverte);
        std::vector<AppendRecord> records;
        for (const auto& i : items) records.push_back(AppendRecord{i, {}, {}, {}, {}, {}});
        ASSERT_EQ(pool.AppendToTimeline(records).size(), 3u);
        ouverte.GetItemListInTrack("video", 1)[0].SetClipColor("Pink");
    }

    // Stands in for the real measurement, so that the cuts are known exactly. It goes by the file
    // name and ignores both flags.
    static MesurePlan mesure(const std::string& chemin, bool, bool) {
        MesurePlan m;
        const std::string nom = fs::path(chemin).filename().string();
        if (nom == "a.mov") {
            m.mesure = true;
            m.duree_s = 1.0;
            m.decoupe.morceaux = {{0.2, 0.8}};
            // Listed end first on purpose for the ordering check: the removed pieces must come out
            // sorted by their start.
            m.decoupe.chutes = {{{0.8, 1.0}, coupe::RAISON_BOUTS}, {{0.0, 0.2}, coupe::RAISON_BOUTS}};
        } else if (nom == "b.mov") {
            m.mesure = true;
            m.duree_s = 1.0;
            // No piece is kept, only one removed piece covering the whole second: the clip must
            // vanish from the cut timeline.
            m.decoupe.chutes = {{{0.0, 1.0}, coupe::RAISON_FILE}};
        }
        return m;  // r.mov: not measured, placed whole
    }
};

TEST_F(CoupeOuverte, BuildsANewTimelineAndLeavesTheOpenOneUntouched) {
    const auto avant = items_lus(ouverte);
    const auto r = couper_timeline_ouverte(resolve, {}, mesure);
    EXPECT_EQ(r["origine"], "Edit");
    EXPECT_EQ(r["timeline"], "Edit — coupée");
    EXPECT_EQ(r["plans"], 3);
    // The two pieces are the middle of a.mov and r.mov whole. a.mov is the one trimmed, b.mov the
    // one dropped, and the three removed pieces are both ends of a.mov and all of b.mov.
    EXPECT_EQ(r["morceaux"], 2);
    EXPECT_EQ(r["rognes"], 1);
    EXPECT_EQ(r["ecartes"], 1);
    EXPECT_EQ(r["chutes"], 3);
    EXPECT_EQ(r["timeline_chutes"], "Edit — chutes");

    const auto apres = items_lus(ouverte);
    ASSERT_EQ(apres.size(), avant.size());
    for (std::size_t i = 0; i < avant.size(); ++i) {
        EXPECT_EQ(apres[i].fichier, avant[i].fichier);
        EXPECT_EQ(apres[i].debut, avant[i].debut);
        EXPECT_EQ(apres[i].duree, avant[i].duree);
        EXPECT_EQ(apres[i].couleur, avant[i].couleur);
    }
    EXPECT_TRUE(marqueurs_lus(ouverte).empty());

    const Timeline coupee = timeline_nommee(projet, "Edit — coupée");
    ASSERT_TRUE(coupee);
    // The new timeline, not the one of the removed pieces, is left as the current one.
    EXPECT_EQ(pm.GetCurrentProject().GetCurrentTimeline().GetName(), "Edit — coupée");
    const auto items = items_lus(coupee);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].fichier, "a.mov");
    // Kept from 0.2 to 0.8 s: 5 frames are skipped on the left and 15 remain.
    EXPECT_EQ(items[0].gauche, 5);
    EXPECT_EQ(items[0].duree, 15);
    EXPECT_EQ(items[0].couleur, "Pink");  // the editor's colour of the block
    EXPECT_EQ(items[1].fichier, "r.mov");
    EXPECT_EQ(items[1].duree, 25);
    // No colour was set by hand on this block, so it gets the one of its "04 - B-roll" folder.
    EXPECT_EQ(items[1].couleur, "Tan");

    const auto chutes = items_lus(timeline_nommee(projet, "Edit — chutes"));
    ASSERT_EQ(chutes.size(), 3u);
    EXPECT_EQ(chutes[0].gauche, 0);  // removed pieces in order of their start
    EXPECT_EQ(chutes[0].couleur, "Brown");
    // The end of a.mov starts at 0.8 s, frame 20.
    EXPECT_EQ(chutes[1].gauche, 20);
    EXPECT_EQ(chutes[2].couleur, "Apricot");
    const auto m = marqueurs_lus(timeline_nommee(projet, "Edit — chutes"));
    ASSERT_EQ(m.size(), 3u);
    // The marker carries the reason of the removal as its name and the source file as its note.
    EXPECT_EQ(m[2].nom, coupe::RAISON_FILE);
    EXPECT_EQ(m[2].note, "b.mov");
    EXPECT_EQ(m[2].couleur, "Sand");
}

TEST_F(CoupeOuverte, RefusesTwoVideoTracksAndNoTimelineChangingNothing) {
    // A second video track is enough for a refusal, even an empty one. The refusal must come
    // before anything is created, hence the timeline count taken here and compared after the
    // exception.
    ASSERT_TRUE(ouverte.AddTrack("video"));
    const int timelines = projet.GetTimelineCount();
    try {
        couper_timeline_ouverte(resolve, {}, mesure);
        FAIL();
    } catch (const MontageImpossible& e) {
        EXPECT_EQ(std::string(e.what()), "La coupe ne travaille que sur une timeline à une seule piste vidéo.");
    }
    EXPECT_EQ(projet.GetTimelineCount(), timelines);
    EXPECT_EQ(items_lus(ouverte).size(), 3u);
}

}  // namespace
}  // namespace vireline::ostravel::montage::test
