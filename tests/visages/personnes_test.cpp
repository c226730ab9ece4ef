// The persons of a timeline without Resolve: grouping into cards, merges and the markers that
// follow from the editor's choices.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ostravel/personnes/fichiers.h"
#include "ostravel/personnes/personnes.h"
#include "ostravel/visages/vignette.h"

namespace vireline::ostravel::personnes {
namespace {

using nlohmann::json;

// The centre is a unit vector along axis id % 4, so cards with ids 0 to 3 have mutually orthogonal
// centres and a merged centre can be worked out by hand.
Personne carte(int id, std::vector<int> plans, std::vector<Passage> passages = {}) {
    Personne p;
    p.id = id;
    p.plans = std::move(plans);
    p.passages = std::move(passages);
    p.centre = visages::Empreinte(4, 0.0f);
    p.centre[id % 4] = 1.0f;
    return p;
}

TEST(Decisions, RolesMaximaAndShortfalls) {
    const std::vector<Personne> personnes = {carte(0, {0, 1, 3, 5, 8}), carte(1, {2, 6}), carte(2, {1, 4, 7}),
                                             carte(3, {9})};
    // Choices are keyed by the card's id written as text. Card 2 has no entry on purpose, so it
    // falls under the default maximum of 2.
    const json choix = {{"0", {{"role", "principal"}}}, {"1", {{"role", "retirer"}}}, {"3", {{"min", 3}, {"max", 5}}}};
    const Decisions d = decisions(personnes, choix);
    // Two shots of the removed card 1 plus the third shot of card 2 make three. Card 0 has five
    // shots and gets no marker: the role "principal" is not held to the default maximum.
    ASSERT_EQ(d.marques.size(), 3u);
    EXPECT_EQ(d.marques[0].plan, 2);
    EXPECT_EQ(d.marques[0].couleur, "Red");
    // Without a "nom" in the choice, the title numbers persons from 1, so id 1 reads "Personne 2".
    EXPECT_EQ(d.marques[0].titre, "À retirer : Personne 2");
    EXPECT_EQ(d.marques[0].note, "Personne écartée au choix du monteur.");
    EXPECT_EQ(d.marques[1].plan, 6);
    EXPECT_EQ(d.marques[1].couleur, "Red");
    EXPECT_EQ(d.marques[2].plan, 7);
    EXPECT_EQ(d.marques[2].couleur, "Pink");
    EXPECT_EQ(d.marques[2].titre, "Personne 3 : 3e passage (max 2)");
    EXPECT_EQ(d.marques[2].note, "Remplacer par du B-roll, de l'action ou quelqu'un d'autre.");
    ASSERT_EQ(d.manques.size(), 1u);
    EXPECT_EQ(d.manques[0].nom, "Personne 4");
    // The count follows the card's shots: this card was built with one shot and an empty passage
    // list.
    EXPECT_EQ(d.manques[0].passages, 1);
    EXPECT_EQ(d.manques[0].minimum, 3);
}

// With four shots and a limit of n, the shots after the nth are marked, so the expected count is 4
// - n, or 0 when there is no limit.
TEST(Decisions, MaximumAsThePageSendsIt) {
    const std::vector<Personne> personnes = {carte(0, {0, 1, 2, 3})};
    struct Cas {
        json choix;
        size_t marques;
    };
    const std::vector<Cas> cas = {
        {json::object(), 2},                 // no choice: at most 2
        {{{"0", {{"role", "normal"}}}}, 2},  // missing maximum: 2
        {{{"0", {{"max", 0}}}}, 0},          // 0: no limit
        {{{"0", {{"max", ""}}}}, 0},         // empty: no limit
        {{{"0", {{"max", "3"}}}}, 1},        // a number as text
        {{{"0", {{"max", 1}, {"nom", "Tante Lu"}}}}, 3},
    };
    for (const Cas& c : cas) EXPECT_EQ(decisions(personnes, c.choix).marques.size(), c.marques) << c.choix.dump();
    // With a maximum of 1 the first marker falls on the second shot, and the typed name replaces
    // "Personne 1".
    EXPECT_EQ(decisions(personnes, {{"0", {{"max", 1}, {"nom", "Tante Lu"}}}}).marques[0].titre,
              "Tante Lu : 2e passage (max 1)");
}

TEST(Merge, KeepsTheFirstCardWithTheUnionOfShotsAndPassages) {
    std::vector<Personne> p = {carte(0, {0, 3}, {{"a", 0.0}, {"d", 9.0}}), carte(1, {3, 5}, {{"d", 9.0}, {"f", 15.0}}),
                               carte(2, {7}, {{"h", 21.0}})};
    // Ids are accepted both as text and as numbers within one list.
    const auto r = fusionner(p, json::array({"0", 1}));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].id, 0);
    // Shot 3 and passage "d" belong to both cards and must appear once in the merged one.
    EXPECT_EQ(r[0].plans, (std::vector<int>{0, 3, 5}));
    ASSERT_EQ(r[0].passages.size(), 3u);
    EXPECT_EQ(r[0].passages[2].nom, "f");
    EXPECT_EQ(r[1].id, 2);
    // The centre: the cards' centres weighted by their shots, unit length.
    EXPECT_NEAR(r[0].centre[0], std::sqrt(0.5), 1e-6);
    // Each card weighs 2 shots, so the sum (2, 2) scaled to unit length gives √0.5 on both axes.
    EXPECT_NEAR(r[0].centre[1], std::sqrt(0.5), 1e-6);

    // Each of these lists names at most one existing card, wherever the unknown id 9 stands, so
    // there is nothing to merge and all three cards must come back.
    for (const json& ids : {json::array({0}), json::array({9, 1}), json::array({1, 9}), json::array()}) {
        const auto inchange = fusionner(p, ids);
        ASSERT_EQ(inchange.size(), 3u) << ids.dump();
        EXPECT_EQ(inchange[0].plans, p[0].plans);
    }
}

visages::VisagePlan visage(const visages::Empreinte& e, double hauteur) {
    visages::VisagePlan v;
    v.empreinte = e;
    v.hauteur = hauteur;
    // The height doubles as the grey level, so thumbnails of different heights differ in their
    // pixels and the chosen one can be recognised. Keep heights within 0 to 255, as 8-bit pixels
    // saturate beyond that.
    v.vignette = cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(static_cast<int>(hauteur)));
    return v;
}

TEST(PersonsOfShots, OrderedByShotsThenFirstShotWithTheTallestThumbnail) {
    std::mt19937 alea(7);
    std::normal_distribution<float> n(0, 1);
    auto hasard = [&] {
        visages::Empreinte e(128);
        double s = 0;
        for (auto& v : e) s += (v = n(alea)) * v;
        for (auto& v : e) v = static_cast<float>(v / std::sqrt(s));
        return e;
    };
    const auto a = hasard(), b = hasard();
    // Shot numbers are positions in this list. The faceless p2 still takes index 2, which is why b
    // is expected in 1, 3 and 4.
    std::vector<PlanVu> plans = {{"p0.mov", 0.04, {visage(a, 100)}},
                                 {"p1.mov", 2.06, {visage(b, 120), visage(a, 150)}},
                                 {"p2.mov", 4.0, {}},
                                 {"p3.mov", 6.55, {visage(b, 200), visage(b, 90)}},
                                 {"p4.mov", 8.0, {visage(b, 95)}}};
    const auto p = personnes_des_plans(plans, 0.34);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].plans, (std::vector<int>{1, 3, 4}));  // b: three shots, counted once each
    EXPECT_EQ(p[1].plans, (std::vector<int>{0, 1}));
    // Ids follow the final order, not the order of appearance: a is seen first, but b has more
    // shots and becomes 0.
    EXPECT_EQ(p[0].id, 0);
    EXPECT_EQ(p[0].passages[1].nom, "p3.mov");
    // Times are rounded to a tenth of a second: 6.55 gives 6.6 and 0.04 gives 0.0.
    EXPECT_DOUBLE_EQ(p[0].passages[1].t, 6.6);
    EXPECT_DOUBLE_EQ(p[1].passages[0].t, 0.0);
    // Among b's heights 120, 200, 90 and 95, the tallest is 200, from p3.
    EXPECT_EQ(p[0].vignette, visages::png_data_url(visage(b, 200).vignette));
    EXPECT_NEAR(visages::similarite(p[0].centre, b), 1.0, 1e-5);
    EXPECT_TRUE(personnes_des_plans({{"x", 0, {}}}, 0.34).empty());
}

TEST(PeopleFiles, NamedByTheTimelineIdWithReservedCharactersReplaced) {
    EXPECT_EQ(nom_de_fichier("a/b\\c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j");
    // The name ".." would mean the parent folder, so it gets a leading underscore although its
    // characters are not reserved.
    EXPECT_EQ(nom_de_fichier(".."), "_..");
    // Both files derive from the same timeline id, and the differing suffix keeps choices and
    // analysis from overwriting each other in one folder.
    EXPECT_EQ(fichier_choix("/d", "1f-2").filename(), "1f-2.json");
    EXPECT_EQ(fichier_analyse("/d", "1f-2").filename(), "1f-2.analyse.json");
}

}  // namespace
}  // namespace vireline::ostravel::personnes
