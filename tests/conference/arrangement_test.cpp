// The arrangement of a conference: who is on stage, the time rules, the numbering, the model
// (missing features take the training medians) and the whole placement from named cards.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "ostravel/conference/arrangement.h"
#include "ostravel/conference/constantes.h"
#include "ostravel/conference/nom_speaker.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::conference {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

Groupe G(std::initializer_list<const char*> noms) {
    Groupe g;
    for (const char* n : noms) g.insert(n);
    return g;
}

TEST(ConferenceTimeRules, SandwichLoneSpeakerAndLongSolo) {
    struct Cas {
        const char* nom;
        std::vector<Groupe> avant;
        std::optional<std::vector<double>> durees;
        std::vector<Groupe> apres;
    };
    const std::vector<Cas> cas = {
        {"sandwich",
         {G({"K", "A"}), G({"A"}), G({"K"}), G({"K", "A"}), G({"D"})},
         std::nullopt,
         {G({"K", "A"}), G({"K", "A"}), G({"K", "A"}), G({"K", "A"}), G({"D"})}},
        {"solos",
         {G({"K"}), G({"K"}), G({"K"}), G({"D"}), G({"S"})},
         std::nullopt,
         {G({"K"}), G({"K"}), G({"K"}), G({"D"}), G({"S"})}},
        {"seul rare",
         {G({"K", "A"}), G({"K", "A"}), G({"K", "A"}), G({"A"}), G({"Z"}), G({"K"})},
         std::nullopt,
         {G({"K", "A"}), G({"K", "A"}), G({"K", "A"}), G({"K", "A"}), G({"Z"}), G({"K", "A"})}},
        {"seul long",
         {G({"K", "A"}), G({"K", "A"}), G({"K", "A"}), G({"A"}), G({"Z"}), G({"K"})},
         std::vector<double>{30, 30, 30, 500, 30, 30},
         {G({"K", "A"}), G({"K", "A"}), G({"K", "A"}), G({"A"}), G({"Z"}), G({"K", "A"})}},
        // Too far apart: the duo comes back beyond the sandwich's reach.
        {"trop loin",
         {G({"K", "A"}), G({"K"}), G({"K"}), G({"K"}), G({"K"}), G({"K"}), G({"K"}), G({"K", "A"})},
         std::nullopt,
         {G({"K", "A"}), G({"K"}), G({"K"}), G({"K"}), G({"K"}), G({"K"}), G({"K"}), G({"K", "A"})}},
        // Someone else in between: not part of the duo, no sandwich.
        {"intrus", {G({"K", "A"}), G({"D"}), G({"K", "A"})}, std::nullopt, {G({"K", "A"}), G({"D"}), G({"K", "A"})}},
        {"vide", {}, std::nullopt, {}},
    };
    for (const auto& c : cas) EXPECT_EQ(lisser(c.avant, c.durees), c.apres) << c.nom;
}

TEST(ConferenceOnStage, MostSeenFirstThenThoseSharingItsInstants) {
    EXPECT_EQ(sur_scene({{"K", {1, 2, 3}}, {"P", {9, 10}}}), G({"K"}));
    EXPECT_EQ(sur_scene({{"K", {1, 2, 3}}, {"A", {2, 3}}}), G({"K", "A"}));
    EXPECT_EQ(sur_scene({{"A", {2}}, {"K", {1, 2, 3}}}), G({"K"}));  // seen once: not on stage
    EXPECT_EQ(sur_scene({{"B", {1, 2}}, {"A", {5, 6}}}), G({"B"}));  // tie: first met
    // The shared instants grow: C meets A only through B's instants.
    EXPECT_EQ(sur_scene({{"A", {1, 2, 3}}, {"B", {3, 4}}, {"C", {4, 5}}}), G({"A", "B", "C"}));
    EXPECT_EQ(sur_scene({}), Groupe{});
}

TEST(ConferenceNumbering, StageFoldersFirstThenAudienceInItsOrder) {
    const std::map<std::string, std::string> placement = {
        {"y", "Public assis"}, {"x", "K"}, {"z", "K + A"}, {"w", "B-roll"}, {"v", "K"}};
    const auto n = numeroter(placement, {"y", "x", "z", "w", "v"});
    EXPECT_EQ(n, (std::map<std::string, std::string>{{"K", "01 - K"},
                                                     {"K + A", "02 - K + A"},
                                                     {"Public assis", "03 - Public assis"},
                                                     {"B-roll", "04 - B-roll"}}));
    EXPECT_TRUE(numeroter({}, {}).empty());
}

// A model over no labels whose only strong weight is on "a named speaker is present":
// stage when someone named is seen, else seated audience; the second class reads the sound.
ModeleConference modele_simple() {
    ModeleConference m;
    m.classes = {CLASSE_SCENE, PUBLIC_ASSIS, PUBLIC_DEBOUT, B_ROLL};
    const std::size_t d = CARACTERISTIQUES_FIXES;
    m.medianes.assign(d, 0.0);
    m.medianes[4] = -20.0;  // mean sound level
    m.moyenne.assign(2 * d, 0.0);
    m.ecart.assign(2 * d, 1.0);
    m.coef.assign(4, std::vector<double>(2 * d, 0.0));
    m.coef[0][2] = 2.0;  // speaker present → stage
    m.coef[2][4] = 1.0;  // loud → standing audience
    m.biais = {0.0, 0.5, -30.0, -1.0};
    return m;
}

TEST(ConferenceModel, MissingFeaturesTakeTheMediansNotZero) {
    ModeleConference m = modele_simple();
    const double manque = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> ligne(2 * CARACTERISTIQUES_FIXES, 0.0);
    ligne[4] = manque;  // no sound: median −20 dB → standing scores −50 < seated's 0.5
    EXPECT_EQ(predire(m, {ligne}), std::vector<std::string>{PUBLIC_ASSIS});
    m.medianes[4] = 40.0;  // a loud median now wins: the missing value really reads the median
    EXPECT_EQ(predire(m, {ligne}), std::vector<std::string>{PUBLIC_DEBOUT});
    m.medianes[4] = -20.0;
    ligne[2] = 1.0;
    EXPECT_EQ(predire(m, {ligne}), std::vector<std::string>{CLASSE_SCENE});
}

TEST(ConferenceModel, FileIsCheckedWhenRead) {
    test::TempDir dir("vireline_modele_conf_");
    const json bon = modele_en_json(modele_simple());
    const auto ecrire = [&](const json& j) {
        std::ofstream(dir.path() / MODELE) << j.dump();
        return dir.path() / MODELE;
    };
    EXPECT_NO_THROW(lire_modele(ecrire(bon)));
    json sans_ecart = bon;
    sans_ecart["ecart"][3] = 0.0;
    EXPECT_THROW(lire_modele(ecrire(sans_ecart)), std::runtime_error);
    json court = bon;
    court["medianes"].erase(0);
    EXPECT_THROW(lire_modele(ecrire(court)), std::runtime_error);
    json classes = bon;
    classes["classes"][1] = "Public";
    EXPECT_THROW(lire_modele(ecrire(classes)), std::runtime_error);
    EXPECT_THROW(lire_modele(dir.path() / "absent.json"), std::runtime_error);
    // The shipped model is valid and uses the four classes.
    const ModeleConference livre = lire_modele(chemin_modele_conference());
    EXPECT_EQ(livre.classes.size(), 4u);
}

// A shot with faces at instants 1, 2, 3 (embedding numbers per face, −1 for none).
MesurePlan plan(const std::string& chemin, std::vector<VisageVu> faces, double duree = 10.0) {
    MesurePlan p;
    p.chemin = chemin;
    p.duree_s = duree;
    p.images = 3;
    p.faces = std::move(faces);
    int n = 0;
    for (const auto& f : p.faces) n = std::max(n, f.empreinte + 1);
    p.empreintes.assign(static_cast<std::size_t>(n), visages::Empreinte(128, 0.0f));
    return p;
}

TEST(ConferenceSeed, OneNamedSpeakerAloneOnMostFrames) {
    const std::map<std::pair<int, int>, std::string> nommes = {{{0, 0}, "K"}, {{0, 1}, "K"}, {{0, 2}, "K"}};
    // K alone at 1 and 2, a tall unknown face beside K at 3: two good instants out of three.
    MesurePlan p = plan("a", {{1, 200, 0}, {2, 200, 1}, {3, 200, 2}, {3, 150, -1}});
    LectureNoms l = lire_noms(p, 0, nommes);
    EXPECT_TRUE(l.graine);
    ASSERT_EQ(l.presence.size(), 1u);
    EXPECT_EQ(l.presence[0].second, (std::set<double>{1, 2, 3}));
    // With a small face beside K on every frame it is still alone in view.
    p = plan("a", {{1, 200, 0}, {1, 60, -1}, {2, 200, 1}, {2, 60, -1}});
    EXPECT_TRUE(lire_noms(p, 0, nommes).graine);
    // Tall unknown faces on two of three frames: not a seed.
    p = plan("a", {{1, 200, 0}, {1, 120, -1}, {2, 200, 1}, {2, 120, -1}, {3, 200, 2}});
    EXPECT_FALSE(lire_noms(p, 0, nommes).graine);
    // Faces below H_PRESENT do not show a speaker.
    p = plan("a", {{1, 40, 0}, {2, 40, 1}});
    EXPECT_TRUE(lire_noms(p, 0, nommes).presence.empty());
}

TEST(ConferencePlacement, NamesPlaceStageShotsAudienceAndFillTheGaps) {
    test::TempDir dir("vireline_classer_");
    std::ofstream(dir.path() / MODELE) << modele_en_json(modele_simple()).dump();
    EtatConference etat;
    // Shots: B and A together, the room, a wide shot where nobody is recognised, A alone.
    etat.plans.push_back(plan("s0", {{1, 200, 0}, {1, 180, 1}, {2, 200, 2}, {2, 180, 3}}));
    etat.plans.push_back(plan("s1", {}));
    etat.plans.push_back(plan("s2", {{1, 30, -1}}));
    etat.plans.push_back(plan("s3", {{1, 200, 0}, {2, 200, 1}}));
    etat.personnes = {{0, {{0, 0}, {0, 2}, {3, 0}, {3, 1}}, 2, ""}, {1, {{0, 1}, {0, 3}}, 1, ""}};
    // s2 has nobody named: seated audience by the model.
    auto placement = classer(etat, {{"0", "A"}, {"1", " B "}}, dir.path() / MODELE);
    EXPECT_EQ(placement["s0"], "A + B");  // first on stage together: by name
    EXPECT_EQ(placement["s1"], PUBLIC_ASSIS);
    EXPECT_EQ(placement["s2"], PUBLIC_ASSIS);
    EXPECT_EQ(placement["s3"], "A");
    // Without names nothing is on stage.
    placement = classer(etat, {{"0", ""}, {"1", "  "}}, dir.path() / MODELE);
    for (const auto& [chemin, dossier] : placement) EXPECT_TRUE(est_public(dossier)) << chemin;
    // A hostile name never leaves the root; an unusable one is refused.
    placement = classer(etat, {{"0", "../../etc"}}, dir.path() / MODELE);
    EXPECT_EQ(placement["s3"], "-..-etc");
    EXPECT_THROW(classer(etat, {{"0", ".."}}, dir.path() / MODELE), NomRefuse);
    // No shot: empty.
    EXPECT_TRUE(classer(EtatConference{}, {{"0", "A"}}, dir.path() / MODELE).empty());
}

TEST(ConferenceCards, MergeJoinsMembersAndKeepsIds) {
    EtatConference etat;
    etat.personnes = {{0, {{0, 0}, {1, 0}, {2, 0}}, 3, "a"},
                      {1, {{3, 0}, {4, 0}, {5, 0}}, 3, "b"},
                      {2, {{2, 1}, {6, 0}, {7, 0}}, 3, "c"}};
    const EtatConference fusion = fusionner(etat, {0, 2});
    ASSERT_EQ(fusion.personnes.size(), 2u);
    EXPECT_EQ(fusion.personnes[0].id, 0);
    EXPECT_EQ(fusion.personnes[0].membres.size(), 6u);
    EXPECT_EQ(fusion.personnes[0].plans, 5);  // shot 2 counted once
    EXPECT_EQ(fusion.personnes[1].id, 1);
    EXPECT_EQ(fusionner(etat, {0}).personnes.size(), 3u);
    EXPECT_EQ(fusionner(etat, {9, 0}).personnes.size(), 3u);
    EXPECT_EQ(fusionner(etat, {}).personnes.size(), 3u);
    const json page = cartes_pour_la_page(fusion);
    EXPECT_EQ(page["personnes"].size(), 2u);
    EXPECT_EQ(page["personnes"][0]["plans"], 5);
}

}  // namespace
}  // namespace vireline::ostravel::conference
