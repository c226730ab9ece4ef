// The people of a simulated Resolve timeline, with a scripted face reader: where the grabs
// land in the files, the saved detection and choices (keyed by the timeline's unique id),
// and the markers.
#include <gtest/gtest.h>

#include <mutex>

#include "ostravel/personnes/analyse.h"
#include "ostravel/personnes/fichiers.h"
#include "ostravel/resolve/simulateur.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::personnes {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

visages::Empreinte axe(int k) {
    visages::Empreinte e(8, 0.0f);
    e[k] = 1.0f;
    return e;
}

// Faces by file: "anne" shows person 0, "bruno" person 1, "vide" nobody. Records each passage read.
struct LecteurScripte {
    std::mutex verrou;
    std::vector<std::tuple<std::string, double, double>> lus;
    std::vector<visages::VisagePlan> operator()(const std::string& chemin, double debut_s, double duree_s) {
        {
            std::lock_guard<std::mutex> g(verrou);
            lus.emplace_back(fs::path(chemin).filename().string(), debut_s, duree_s);
        }
        visages::VisagePlan v;
        v.hauteur = 120;
        v.vignette = cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(90));
        if (chemin.find("anne") != std::string::npos) v.empreinte = axe(0);
        else if (chemin.find("bruno") != std::string::npos) v.empreinte = axe(1);
        else return {};
        return {v};
    }
};

fs::path clip(const std::string& nom, int fps, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {
        "-f",       "lavfi",   "-i",      "testsrc2=size=160x90:rate=" + std::to_string(fps) + ":d=3",
        "-c:v",     "libx264", "-preset", "ultrafast",
        "-pix_fmt", "yuv420p"};
    args.insert(args.end(), extra.begin(), extra.end());
    return test::generated_media(nom, args);
}

class PeopleOfTimeline : public ::testing::Test {
protected:
    test::TempDir t;
    resolve::Simulateur sim;
    LecteurScripte lecteur;
    OptionsPersonnes options;
    fs::path anne = test::copy_to(clip("personnes_25tc.mov", 25, {"-timecode", "10:00:00:00"}), t.path() / "anne.mov");
    fs::path anne50 = test::copy_to(clip("personnes_50.mov", 50), t.path() / "anne_50.mov");
    fs::path bruno = test::copy_to(clip("personnes_25.mov", 25), t.path() / "bruno.mov");
    fs::path vide = test::copy_to(clip("personnes_25.mov", 25), t.path() / "vide.mov");

    void SetUp() override {
        options.dossier = t.path() / "support" / "visages";
        options.seuil = 0.34;
        options.lecteur = std::ref(lecteur);
    }

    // anne [1 s, 2 s) of a file with a timecode; bruno whole; anne at 50 fps [1 s, 2 s); vide; bruno again.
    resolve::Timeline installer() {
        resolve::Simulateur::Scenario sc;
        sc.projet = "Mariage";
        sc.timeline = "Montage";
        sc.cadence = 25;
        sc.fichiers = {anne, bruno, anne50, vide};
        sc.plans = {{0, 25, 49, {}, {}, {}},
                    {1, {}, {}, {}, {}, {}},
                    {2, 50, 99, {}, {}, {}},
                    {3, {}, {}, {}, {}, {}},
                    {1, 0, 24, {}, {}, {}}};
        return sim.installer(sc);
    }
};

TEST_F(PeopleOfTimeline, GrabsFollowTheFilesSecondsAndPersonsComeWithPassages) {
    const resolve::Timeline tl = installer();
    std::vector<std::string> progres;
    const Etat e = analyser(
        tl,
        [&](int fait, int total, const std::string& nom) {
            progres.push_back(std::to_string(fait) + "/" + std::to_string(total) + " " + nom);
        },
        options);
    ASSERT_EQ(e.items.size(), 5u);
    EXPECT_EQ(progres, (std::vector<std::string>{"1/5 anne.mov", "2/5 bruno.mov", "3/5 anne_50.mov", "4/5 vide.mov",
                                                 "5/5 bruno.mov"}));
    // The passages read: seconds from each file's first frame, whatever its timecode or rate.
    std::map<std::string, std::pair<double, double>> lu;
    for (const auto& [nom, debut, duree] : lecteur.lus)
        if (!lu.count(nom)) lu[nom] = {debut, duree};
    EXPECT_NEAR(lu["anne.mov"].first, 1.0, 0.02);
    EXPECT_NEAR(lu["anne.mov"].second, 1.0, 0.05);
    EXPECT_NEAR(lu["anne_50.mov"].first, 1.0, 0.02);
    EXPECT_NEAR(lu["anne_50.mov"].second, 1.0, 0.05);
    EXPECT_NEAR(lu["bruno.mov"].first, 0.0, 0.02);

    ASSERT_EQ(e.personnes.size(), 2u);
    EXPECT_EQ(e.personnes[0].plans, (std::vector<int>{0, 2}));  // anne, then bruno on a tie (first shot)
    EXPECT_EQ(e.personnes[1].plans, (std::vector<int>{1, 4}));
    ASSERT_EQ(e.personnes[0].passages.size(), 2u);
    EXPECT_DOUBLE_EQ(e.personnes[0].passages[0].t, 0.0);
    EXPECT_DOUBLE_EQ(e.personnes[0].passages[1].t, 4.0);  // after 1 s of anne and 3 s of bruno
    EXPECT_EQ(e.personnes[0].vignette.rfind("data:image/png;base64,", 0), 0u);
    EXPECT_TRUE(fs::exists(fichier_analyse(options.dossier, tl.GetUniqueId())));
}

TEST_F(PeopleOfTimeline, ResumedOnlyWhileTheShotsAreTheSame) {
    const resolve::Timeline tl = installer();
    const Etat e = analyser(tl, {}, options);
    const size_t lectures = lecteur.lus.size();
    auto r = reprendre(tl, options);
    ASSERT_TRUE(r);
    EXPECT_EQ(lecteur.lus.size(), lectures);  // nothing read again
    EXPECT_EQ(r->personnes.size(), e.personnes.size());
    EXPECT_EQ(r->personnes[1].plans, e.personnes[1].plans);
    EXPECT_EQ(r->items.size(), 5u);

    ASSERT_TRUE(tl.DeleteClips({tl.GetItemListInTrack("video", 1).back()}));
    EXPECT_FALSE(reprendre(tl, options));
    // An unreadable saved detection counts as none.
    test::write_file(fichier_analyse(options.dossier, tl.GetUniqueId()), "{pas du json");
    EXPECT_FALSE(reprendre(tl, options));
}

int marques_de_l_outil(const resolve::Timeline& tl) {
    int n = 0;
    for (const auto& [frame, m] : tl.GetMarkers())
        if (m.comme_dict().at(resolve::Cle(std::string("customData"))).texte() == MARQUE) ++n;
    return n;
}

TEST_F(PeopleOfTimeline, ChoicesBecomeMarkersAndFollowTheTimelineNotItsName) {
    const resolve::Timeline tl = installer();
    ASSERT_TRUE(tl.AddMarker(5, "Blue", "Note du monteur", "", 1));  // the editor's own
    Etat e = analyser(tl, {}, options);
    // anne (card 0) to remove: a red marker on each of her two shots; bruno at most 1: his second shot.
    const json choix = {{"0", {{"role", "retirer"}, {"nom", "Anne"}}}, {"1", {{"max", 1}, {"min", 3}}}};
    json r = appliquer(e, choix, options);
    EXPECT_EQ(r["marques"], 3);
    EXPECT_EQ(r["retirer"], 1);
    EXPECT_EQ(r["principaux"], 0);
    EXPECT_EQ(r["manques"], json::parse(R"([["Personne 2", 2, 3]])"));
    const auto markers = tl.GetMarkers();
    const std::int64_t origine = tl.GetStartFrame();
    const auto items = tl.GetItemListInTrack("video", 1);
    const auto m0 = markers.at(resolve::Cle(items[0].GetStart() - origine)).comme_dict();
    EXPECT_EQ(m0.at(resolve::Cle(std::string("color"))).texte(), "Red");
    EXPECT_EQ(m0.at(resolve::Cle(std::string("name"))).texte(), "À retirer : Anne");
    const auto m4 = markers.at(resolve::Cle(items[4].GetStart() - origine)).comme_dict();
    EXPECT_EQ(m4.at(resolve::Cle(std::string("name"))).texte(), "Personne 2 : 2e passage (max 1)");

    // Applying again leaves one set, and the editor's marker.
    appliquer(e, choix, options);
    EXPECT_EQ(marques_de_l_outil(tl), 3);
    EXPECT_EQ(tl.GetMarkers().size(), 4u);

    // The choices come back by face with a new detection, even once the timeline is renamed...
    ASSERT_TRUE(tl.SetName("Montage final"));
    const Etat apres = analyser(tl, {}, options);
    EXPECT_EQ(apres.personnes[0].choix, choix["0"]);
    EXPECT_EQ(apres.personnes[1].choix, choix["1"]);
    // ...and never to another timeline that takes its old name.
    resolve::Timeline copie = tl.DuplicateTimeline("Montage");
    ASSERT_TRUE(copie);
    const Etat autre = analyser(copie, {}, options);
    ASSERT_EQ(autre.personnes.size(), 2u);
    EXPECT_TRUE(autre.personnes[0].choix.is_null());
    // The choices file is whole JSON, named by the unique id.
    const auto sauve = lire_json(fichier_choix(options.dossier, tl.GetUniqueId()));
    ASSERT_TRUE(sauve);
    EXPECT_EQ((*sauve)["personnes"].size(), 2u);
}

TEST_F(PeopleOfTimeline, ATimelineWithoutFacesGivesNoPersonAndAOneFrameShotUnderAMarkerGetsNone) {
    resolve::Simulateur::Scenario sc;
    sc.fichiers = {vide, bruno, anne};
    sc.plans = {{0, {}, {}, {}, {}, {}}};
    const Etat rien = analyser(sim.installer(sc), {}, options);
    EXPECT_EQ(rien.items.size(), 1u);
    EXPECT_TRUE(rien.personnes.empty());

    // bruno for one frame, three times: at most one over-limit marker each, tried on its only frame.
    sc.timeline = "Courts";
    sc.plans = {{1, 0, 1, {}, {}, {}}, {2, 0, 1, {}, {}, {}}, {1, 10, 11, {}, {}, {}}, {1, 20, 21, {}, {}, {}}};
    const resolve::Timeline tl = sim.installer(sc);
    Etat e = analyser(tl, {}, options);
    ASSERT_EQ(e.items.size(), 4u);
    for (const auto& p : e.items) ASSERT_EQ(p.duree, 1) << p.nom;
    ASSERT_EQ(e.personnes[0].plans, (std::vector<int>{0, 2, 3}));
    ASSERT_TRUE(tl.AddMarker(e.items[3].start - tl.GetStartFrame(), "Blue", "Déjà là", "", 1));
    const json r = appliquer(e, {{"0", {{"max", 1}}}}, options);
    EXPECT_EQ(r["marques"], 1);  // shot 2 marked; shot 3's only frame is taken
}

}  // namespace
}  // namespace vireline::ostravel::personnes
