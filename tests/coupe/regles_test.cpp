// The trimming rules on measurement tables written by hand.

#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "ostravel/coupe/bornes.h"
#include "ostravel/coupe/decouper.h"
#include "ostravel/coupe/mouvements.h"
#include "ostravel/coupe/sol.h"

namespace vireline::ostravel::coupe {
namespace {

using Morceaux = std::vector<Morceau>;

// A steady shot: one measurement every 0.25 s from 0 to duree − 0.25.
std::vector<Mesure> uniforme(double duree, double flou = 5.0, double mouvement = 2.0, double luminance = 120.0) {
    std::vector<Mesure> m;
    // The 1e-9 keeps a length that rounding left just above a multiple of 0.25 from gaining a
    // sample. 10.0 gives 40 samples, the last at 9.75; 0.75 gives three.
    for (int i = 0; 0.25 * i < duree - 1e-9; ++i) m.push_back({0.25 * i, flou, mouvement, luminance, 0.0, 0.0});
    return m;
}

// Applies `changer` to the measurements whose time lies in [debut, fin).
void entre(std::vector<Mesure>& mesures, double debut, double fin, const std::function<void(Mesure&)>& changer) {
    // The end is left out, so a caller that wants the sample at fin itself has to pass slightly
    // more, as deux_pans does with + 0.01.
    for (auto& m : mesures) {
        if (m.temps >= debut && m.temps < fin) changer(m);
    }
}

// Keeps the order of d.chutes, so the result can be compared with a whole expected list.
std::vector<Chute> chutes_de(const Decoupe& d, const std::string& raison) {
    std::vector<Chute> r;
    for (const auto& c : d.chutes) {
        if (c.raison == raison) r.push_back(c);
    }
    return r;
}

// Kept pieces and offcuts together cover the shot exactly once.
void couvre_le_plan(const Decoupe& d, double duree) {
    // Pieces and offcuts are pooled and sorted by start, then walked with t holding the end of the
    // previous one. With nothing to walk, t stays 0 and the last check fails for any real length.
    std::vector<Morceau> tout = d.morceaux;
    for (const auto& c : d.chutes) tout.push_back(c.morceau);
    std::sort(tout.begin(), tout.end(), [](const Morceau& a, const Morceau& b) { return a.debut < b.debut; });
    double t = 0.0;
    for (const auto& m : tout) {
        // The 0.04 s of slack is there because decouper leaves offcuts that short out of its list,
        // which shows here as a small gap.
        EXPECT_NEAR(m.debut, t, 0.04 + 1e-9) << "gap or overlap at " << t;
        t = m.fin;
    }
    EXPECT_NEAR(t, duree, 1e-9);
}

// An instant stands for one 0.25 s step, and the margin is added on both sides: 2.0 with margin
// 0.25 gives [2.0 − 0.25, 2.0 + 0.25 + 0.25] = [1.75, 2.5].
TEST(InstantsEnIntervalles, MarginsAndMerging) {
    EXPECT_TRUE(instants_en_intervalles({}, 0.25).empty());
    EXPECT_EQ(instants_en_intervalles({2.0}, 0.25), (Morceaux{{1.75, 2.5}}));
    EXPECT_EQ(instants_en_intervalles({2.0, 2.25, 2.5}, 0.0), (Morceaux{{2.0, 2.75}}));
    // Touching intervals merge; apart ones stay apart.
    EXPECT_EQ(instants_en_intervalles({1.0, 1.5, 4.0}, 0.0), (Morceaux{{1.0, 1.25}, {1.5, 1.75}, {4.0, 4.25}}));
    // With the margin, 1.0 gives [0.75, 1.5] and 1.75 gives [1.5, 2.25]. They share only the bound
    // 1.5, and that is enough to merge.
    EXPECT_EQ(instants_en_intervalles({1.0, 1.75}, 0.25), (Morceaux{{0.75, 2.25}}));
}

TEST(Soustraire, SplitsRecordsOverlapsAndLeavesTouchingPiecesWhole) {
    std::vector<Chute> chutes;
    // The intervals are out of order on purpose. [10, 12] touches both pieces without cutting
    // either, and [15, 25] runs past the second piece, so its offcut is clipped to [15, 20].
    const auto restes = soustraire({{0, 10}, {12, 20}}, {{10, 12}, {3, 4}, {15, 25}, {0, 1}}, "r", chutes);
    EXPECT_EQ(restes, (Morceaux{{1, 3}, {4, 10}, {12, 15}}));
    // Piece by piece, then interval by interval; an interval touching a piece leaves no offcut.
    EXPECT_EQ(chutes, (std::vector<Chute>{{{3, 4}, "r"}, {{0, 1}, "r"}, {{15, 20}, "r"}}));
    chutes.clear();
    // An interval wider than the piece removes it whole, and the offcut is the piece [2, 3], not
    // the interval [0, 5].
    EXPECT_TRUE(soustraire({{2, 3}}, {{0, 5}}, "r", chutes).empty());
    EXPECT_EQ(chutes, (std::vector<Chute>{{{2, 3}, "r"}}));
}

// The last blurry sample is at 1.75 and the first shaky one at 8.0; the bounds get half a second
// of room on either side of 2.0 and 8.0. coupe_tete and coupe_queue are the lengths removed at
// each end, not instants.
TEST(BornesUtilisables, BlurryHeadAndShakyTail) {
    auto m = uniforme(10.0);
    entre(m, 0.0, 2.0, [](Mesure& x) { x.flou = 40.0; });
    entre(m, 8.0, 10.0, [](Mesure& x) { x.mouvement = 30.0; });
    const Bornes b = bornes_utilisables(m, 10.0);
    EXPECT_GE(b.debut, 1.5);
    EXPECT_LE(b.debut, 2.5);
    EXPECT_GE(b.fin, 7.5);
    EXPECT_LE(b.fin, 8.5);
    EXPECT_DOUBLE_EQ(b.coupe_tete, b.debut);
    EXPECT_DOUBLE_EQ(b.coupe_queue, 10.0 - b.fin);
    EXPECT_TRUE(b.utilisable);
}

TEST(BornesUtilisables, UniformShotKeepsEverything) {
    // Exact comparisons: when no end fails, the bounds must be 0 and the given length, not the
    // time of the last sample, 9.75.
    const Bornes b = bornes_utilisables(uniforme(10.0), 10.0);
    EXPECT_EQ(b.debut, 0.0);
    EXPECT_EQ(b.fin, 10.0);
    EXPECT_EQ(b.coupe_tete, 0.0);
    EXPECT_EQ(b.coupe_queue, 0.0);
    EXPECT_TRUE(b.utilisable);
}

// Brightness fails in both directions, 2 as well as 250 against the usual 120, and a failed end
// leaves the other one where it was.
TEST(BornesUtilisables, BlackOrBurntEnds) {
    auto noir = uniforme(10.0);
    entre(noir, 0.0, 2.0, [](Mesure& x) { x.luminance = 2.0; });
    EXPECT_GE(bornes_utilisables(noir, 10.0).debut, 1.5);
    EXPECT_EQ(bornes_utilisables(noir, 10.0).fin, 10.0);
    auto blanc = uniforme(10.0);
    entre(blanc, 9.0, 10.0, [](Mesure& x) { x.luminance = 250.0; });
    EXPECT_EQ(bornes_utilisables(blanc, 10.0).fin, 9.0);
}

TEST(BornesUtilisables, NeverCutsMoreThanThirtyFivePercentPlusAStep) {
    // Only [4.5, 5.5) is good. Each defect still covers just 10 of the 24 samples from 2.0 to
    // 7.75, so the reference medians stay at 5 for blur and 2 for change, and the cap alone stops
    // the cuts.
    auto m = uniforme(10.0);
    entre(m, 0.0, 4.5, [](Mesure& x) { x.flou = 40.0; });
    entre(m, 5.5, 10.0, [](Mesure& x) { x.mouvement = 30.0; });
    const Bornes b = bornes_utilisables(m, 10.0);
    EXPECT_DOUBLE_EQ(b.debut, 3.5 + 0.25);  // last bad measurement within 3.5 s, plus one step
    EXPECT_DOUBLE_EQ(b.fin, 6.5);           // first bad measurement not before 10 − 3.5
    EXPECT_TRUE(b.utilisable);
}

TEST(BornesUtilisables, ReferencesComeFromTheCoreOfTheShot) {
    // Blurry head and tail make more than half of the shot: over all measurements the median
    // would be the blurry value and both ends would pass; the core (without the first and last
    // fifth) is mostly sharp and still sees them.
    auto m = uniforme(10.0);
    // 12 blurry samples at the head and 10 at the tail make 22 of 40. Between 2.0 and 7.75 only 6
    // of 24 are blurry, so the reference there stays at 5.
    entre(m, 0.0, 3.0, [](Mesure& x) { x.flou = 40.0; });
    entre(m, 7.5, 10.0, [](Mesure& x) { x.flou = 40.0; });
    const Bornes b = bornes_utilisables(m, 10.0);
    EXPECT_DOUBLE_EQ(b.debut, 3.0);
    EXPECT_DOUBLE_EQ(b.fin, 7.5);
}

TEST(BornesUtilisables, TooFewMeasurementsOrNoLength) {
    struct Cas {
        std::vector<Mesure> mesures;
        double duree;
        Bornes attendu;
    };
    // Three samples are too few to judge by: even with blur 40 throughout, the shot comes back
    // whole and usable. A length of zero or less is never usable, however many samples there are,
    // and fin then repeats the length given, −1.0 included.
    auto trois = uniforme(0.75, 40.0);
    const Cas cas[] = {
        {trois, 5.0, {0.0, 5.0, 0.0, 0.0, true}},
        {{}, 0.5, {0.0, 0.5, 0.0, 0.0, true}},
        {uniforme(10.0), 0.0, {0.0, 0.0, 0.0, 0.0, false}},
        {uniforme(10.0), -1.0, {0.0, -1.0, 0.0, 0.0, false}},
    };
    for (const auto& c : cas) {
        const Bornes b = bornes_utilisables(c.mesures, c.duree);
        EXPECT_EQ(b.debut, c.attendu.debut);
        EXPECT_EQ(b.fin, c.attendu.fin);
        EXPECT_EQ(b.coupe_tete, 0.0);
        EXPECT_EQ(b.coupe_queue, 0.0);
        EXPECT_EQ(b.utilisable, c.attendu.utilisable) << c.duree;
    }
}

TEST(BornesUtilisables, ShortUsableSpanIsNotUsable) {
    // The 35 % cap is 0.7 s here. At the head the last bad sample, 0.5, lies within it and gives
    // 0.75. At the tail the bad sample at 1.25 comes before 2.0 − 0.7 = 1.3, so the cut starts at
    // the next one, 1.5. The 0.75 s left is too short to be usable.
    auto m = uniforme(2.0);
    entre(m, 0.0, 0.75, [](Mesure& x) { x.flou = 40.0; });
    entre(m, 1.25, 2.0, [](Mesure& x) { x.mouvement = 40.0; });
    const Bornes b = bornes_utilisables(m, 2.0);
    EXPECT_DOUBLE_EQ(b.debut, 0.75);
    EXPECT_DOUBLE_EQ(b.fin, 1.5);
    EXPECT_FALSE(b.utilisable);
}

TEST(ImagesFilees, NeedBothBlurAndChange) {
    struct Cas {
        const char* nom;
        double flou, mouvement;
        bool file;
    };
    // The first case sits exactly on both ratios, 1.35 times the usual blur (6.75) and twice the
    // usual change (4.0), so the limits are inclusive. The last has five times the change but 1.34
    // times the blur, and that is not enough.
    const Cas cas[] = {{"both", 5.0 * 1.35, 2.0 * 2.0, true},
                       {"blur alone", 20.0, 2.0, false},
                       {"change alone (a crowd before a fixed camera)", 5.5, 7.0, false},
                       {"just under", 5.0 * 1.34, 10.0, false}};
    for (const Cas& c : cas) {
        auto m = uniforme(10.0);
        entre(m, 5.0, 5.25, [&](Mesure& x) {
            x.flou = c.flou;
            x.mouvement = c.mouvement;
        });
        const auto iv = images_filees(m);
        if (c.file) {
            // One sample at 5.0, widened by a 0.25 s margin on each side of its own step.
            EXPECT_EQ(iv, (Morceaux{{4.75, 5.5}})) << c.nom;
        } else {
            EXPECT_TRUE(iv.empty()) << c.nom;
        }
    }
    // With a usual change of 0, twice the reference is 0 as well and any change would reach it, so
    // this case has to be ruled out separately.
    auto sans_changement = uniforme(10.0, 5.0, 0.0);
    entre(sans_changement, 5.0, 5.25, [](Mesure& x) {
        x.flou = 40.0;
        x.mouvement = 40.0;
    });
    EXPECT_TRUE(images_filees(sans_changement).empty()) << "no reference change, no smear";
}

TEST(MouvementsBrusques, ThresholdFollowsThePaceOfTheShot) {
    // A still shot has a pace of 0, so the floor of 0.35 applies. Samples 4.0 and 4.25 exceed it
    // and become [3.75, 4.75] with the margin.
    auto calme = uniforme(10.0);
    entre(calme, 4.0, 4.5, [](Mesure& x) { x.vx = 0.36; });
    entre(calme, 7.0, 7.25, [](Mesure& x) { x.vx = 0.35; });  // not strictly above the floor
    EXPECT_EQ(mouvements_brusques(calme), (Morceaux{{3.75, 4.75}}));

    auto panoramique = uniforme(10.0);
    for (auto& x : panoramique) x.vy = 0.2;  // pace 0.2: the threshold becomes 0.6
    // Speed combines both axes. With vy = 0.2, a vx of 0.5 makes about 0.54, under the threshold
    // of 0.6, while a vx of 0.6 makes about 0.63 and passes it.
    entre(panoramique, 3.0, 3.25, [](Mesure& x) { x.vx = 0.5; });
    entre(panoramique, 6.0, 6.25, [](Mesure& x) { x.vx = 0.6; });
    EXPECT_EQ(mouvements_brusques(panoramique), (Morceaux{{5.75, 6.5}}));
    EXPECT_TRUE(mouvements_brusques({}).empty());
}

TEST(MouvementsCamera, ASingleSlowSampleDoesNotSplitAMove) {
    auto m = uniforme(10.0);
    entre(m, 2.0, 4.0, [](Mesure& x) { x.vy = -0.2; });
    entre(m, 3.0, 3.25, [](Mesure& x) { x.vy = 0.0; });
    const auto mouvements = mouvements_camera(m);
    ASSERT_EQ(mouvements.size(), 1u);
    // A move starts one step before its first moving sample and ends on its last: samples 2.0 to
    // 3.75 give [1.75, 3.75].
    EXPECT_EQ(mouvements[0].debut, 1.75);
    EXPECT_EQ(mouvements[0].fin, 3.75);
    EXPECT_EQ(mouvements[0].axe, Axe::Y);
    EXPECT_EQ(mouvements[0].sens, -1);
    // Seven samples at −0.2 and one at 0: mean −0.175, variance 0.035 / 8, no cross drift.
    EXPECT_NEAR(mouvements[0].instabilite, std::sqrt(0.035 / 8.0) / 0.175, 1e-12);

    // With 3.0 and 3.25 both still, samples 2.0 to 2.75 and 3.5 to 3.75 form separate moves.
    entre(m, 3.0, 3.5, [](Mesure& x) { x.vy = 0.0; });  // two slow samples split it
    EXPECT_EQ(mouvements_camera(m).size(), 2u);
}

// No slow sample follows to end this move, so it must be closed after the loop over the
// measurements. It ends at the last sample, 3.75, not at the shot's length of 4.0. Equal speeds
// give an instability of exactly 0.
TEST(MouvementsCamera, MoveRunningToTheLastMeasurementIsClosed) {
    auto m = uniforme(4.0);
    entre(m, 3.0, 4.0, [](Mesure& x) { x.vx = 0.1; });
    const auto mouvements = mouvements_camera(m);
    ASSERT_EQ(mouvements.size(), 1u);
    EXPECT_EQ(mouvements[0].fin, 3.75);
    EXPECT_EQ(mouvements[0].sens, 1);
    EXPECT_DOUBLE_EQ(mouvements[0].instabilite, 0.0);
}

// Two pans along x: one from `debut1` (first sample) to `fin1`, the other opposite.
std::vector<Mesure> deux_pans(double premier_debut, double premier_fin, double second_debut, double second_fin,
                              double sens_second = -1.0) {
    // The second pan is written after the first, so where the two overlap its speed wins. The +
    // 0.01 takes in the sample at each end bound, which entre would leave out.
    auto m = uniforme(12.0);
    entre(m, premier_debut, premier_fin + 0.01, [](Mesure& x) { x.vx = 0.2; });
    entre(m, second_debut, second_fin + 0.01, [&](Mesure& x) { x.vx = 0.2 * sens_second; });
    return m;
}

TEST(AllersRetours, TheLessSteadyLegGoes) {
    // Samples 1.0-1.5 make a move [0.75, 1.5]; 4.75-5.25 make [4.5, 5.25]: 0.75 s each, 3 s apart.
    EXPECT_EQ(allers_retours(deux_pans(1.0, 1.5, 4.75, 5.25)), (Morceaux{{4.25, 5.5}})) << "equal: the second goes";

    // Drift across the pan counts as unsteadiness: vy = 0.1 on the sample at 1.25 is enough to
    // send the first leg instead. Its span [0.75, 1.5] is cut with a 0.25 s margin on each side.
    auto premier_tremble = deux_pans(1.0, 1.5, 4.75, 5.25);
    entre(premier_tremble, 1.25, 1.5, [](Mesure& x) { x.vy = 0.1; });
    EXPECT_EQ(allers_retours(premier_tremble), (Morceaux{{0.5, 1.75}}));

    // Here the unevenness lies along the pan itself, with speeds −0.2, −0.35, −0.2, and the second
    // leg goes.
    auto second_tremble = deux_pans(1.0, 1.5, 4.75, 5.25);
    entre(second_tremble, 5.0, 5.25, [](Mesure& x) { x.vx = -0.35; });
    EXPECT_EQ(allers_retours(second_tremble), (Morceaux{{4.25, 5.5}}));
}

TEST(AllersRetours, NotABackAndForth) {
    struct Cas {
        const char* nom;
        std::vector<Mesure> mesures;
    };
    // The second pan is turned from x to y. The bound 4.6 is there to reach the sample at 4.5.
    auto croises = deux_pans(1.0, 1.5, 4.0, 4.5);
    entre(croises, 4.0, 4.6, [](Mesure& x) {
        x.vx = 0.0;
        x.vy = 0.2;
    });
    // The first three cases miss a limit by one 0.25 s step: legs of 0.75 s and a gap of 3 s still
    // pair up in the test above. Samples 5.0-5.5 make a move from 4.75, which is 3.25 s after 1.5;
    // samples 1.25-1.5 make a move of only 0.5 s.
    const Cas cas[] = {
        {"3.25 s apart", deux_pans(1.0, 1.5, 5.0, 5.5)},
        {"first leg 0.5 s", deux_pans(1.25, 1.5, 3.0, 4.0)},
        {"second leg 0.5 s", deux_pans(1.0, 2.0, 3.25, 3.5)},
        {"same direction", deux_pans(1.0, 2.0, 3.0, 4.0, +1.0)},
        {"different axes", croises},
        {"a single move", deux_pans(1.0, 2.0, 1.0, 2.0, +1.0)},
    };
    for (const Cas& c : cas) EXPECT_TRUE(allers_retours(c.mesures).empty()) << c.nom;
}

TEST(AllersRetours, PairsAreNotReused) {
    // Right, left, right: the first two pair up; the third has no partner left.
    auto m = deux_pans(1.0, 2.0, 3.0, 4.0);
    // The third move starts 0.75 s after the second ends and runs the opposite way, so it would
    // pair with it if a leg could serve twice.
    entre(m, 5.0, 6.01, [](Mesure& x) { x.vx = 0.2; });
    EXPECT_EQ(allers_retours(m).size(), 1u);
    // A fourth move, to the left, gives the third its partner and makes a second pair.
    entre(m, 7.0, 8.01, [](Mesure& x) { x.vx = -0.2; });
    EXPECT_EQ(allers_retours(m).size(), 2u);
}

// A piece must last at least 8 s to lose a half: 7.9 s is left alone, 8.0 s is split at 4.0.
TEST(MoitiesStatiques, LengthAndStillnessDecide) {
    auto m = uniforme(20.0);
    EXPECT_TRUE(moities_statiques({{0.0, 7.9}}, m).empty());
    EXPECT_EQ(moities_statiques({{0.0, 8.0}}, m), (Morceaux{{4.0, 8.0}})) << "equal liveliness: the second half goes";
    EXPECT_TRUE(moities_statiques({{0.0, 8.0}}, {}).empty()) << "no measurement in the piece";

    // The piece [2, 10] is split at its own middle, 6.0, and the half with less image change goes,
    // here the first.
    auto vivante_a_la_fin = uniforme(20.0);
    entre(vivante_a_la_fin, 6.0, 10.0, [](Mesure& x) { x.mouvement = 5.0; });
    EXPECT_EQ(moities_statiques({{2.0, 10.0}}, vivante_a_la_fin), (Morceaux{{2.0, 6.0}}));

    // The still share is taken over the samples of the piece, not of the shot: 9 moving samples
    // out of 80 would leave 88.75 % still and pass. The limit of 80 % is inclusive.
    auto bouge = uniforme(20.0);
    entre(bouge, 0.0, 2.25, [](Mesure& x) { x.vx = 0.05; });  // 9 of 40 samples moving: 77.5 % still
    EXPECT_TRUE(moities_statiques({{0.0, 10.0}}, bouge).empty());
    entre(bouge, 2.0, 2.25, [](Mesure& x) { x.vx = 0.0; });  // 8 of 40: 80 % still
    EXPECT_EQ(moities_statiques({{0.0, 10.0}}, bouge).size(), 1u);
}

TEST(SansSolNiPlafond, WholePiecesAreJudged) {
    // In a Regard the first flag marks a suspect view and the second a face. The first piece has
    // ten suspect views and no face, the second ten faces and nothing suspect.
    std::vector<Regard> regards;
    for (int i = 0; i < 10; ++i) regards.push_back({0.5 * i, true, false});
    for (int i = 10; i < 20; ++i) regards.push_back({0.5 * i, false, true});
    const Morceaux morceaux = {{0, 5}, {5, 10}};
    EXPECT_EQ(sans_sol_ni_plafond(morceaux, regards), (Morceaux{{5, 10}}));
    // Without any entry there is nothing to judge by, and every piece stays.
    EXPECT_EQ(sans_sol_ni_plafond(morceaux, {}), morceaux);
}

TEST(SansSolNiPlafond, SharesAtTheThresholds) {
    struct Cas {
        const char* nom;
        int suspects, visages;  // out of 10 entries
        bool garde;
    };
    // A piece goes when at least half of its entries are suspect, unless faces are frequent
    // enough: one in ten does not save it, two in ten do.
    const Cas cas[] = {{"half suspect", 5, 0, false},
                       {"under half", 4, 0, true},
                       {"one face in ten", 10, 1, false},
                       {"two faces in ten", 10, 2, true}};
    for (const Cas& c : cas) {
        std::vector<Regard> regards;
        for (int i = 0; i < 10; ++i) regards.push_back({0.5 * i, i < c.suspects, i < c.visages});
        // If this entry were counted, the first case would have 5 suspects out of 11, under half,
        // and the piece would wrongly stay.
        regards.push_back({5.0, false, true});  // at the end bound: not in [0, 5)
        EXPECT_EQ(sans_sol_ni_plafond({{0, 5}}, regards).size(), c.garde ? 1u : 0u) << c.nom;
    }
}

TEST(SansSolNiPlafond, DroppedPiecesBecomeOffcuts) {
    // The piece [0, 5] has no entry of its own and stays. [6, 10] has two, both suspect, so it
    // goes as a whole and its offcut is added after the one already listed.
    Decoupe d{{{0, 5}, {6, 10}}, {{{5, 6}, RAISON_FILE}}};
    retirer_sol_et_plafond(d, {{6.5, true, false}, {7.0, true, false}});
    EXPECT_EQ(d.morceaux, (Morceaux{{0, 5}}));
    EXPECT_EQ(d.chutes, (std::vector<Chute>{{{5, 6}, RAISON_FILE}, {{6, 10}, RAISON_SOL}}));
}

// A length of zero or less gives neither pieces nor offcuts. With three samples or none the shot
// is kept whole, even with blur 90, and even as a 10 s B-roll that would be long enough to lose a
// half.
TEST(Decouper, NothingToMeasure) {
    EXPECT_TRUE(decouper(uniforme(10.0), 0.0).morceaux.empty());
    EXPECT_TRUE(decouper(uniforme(10.0), -3.0).chutes.empty());
    const Decoupe peu = decouper(uniforme(0.75, 90.0), 10.0);
    EXPECT_EQ(peu.morceaux, (Morceaux{{0.0, 10.0}}));
    EXPECT_TRUE(peu.chutes.empty());
    const Decoupe rien = decouper({}, 10.0, true, false);
    EXPECT_EQ(rien.morceaux, (Morceaux{{0.0, 10.0}}));
}

TEST(Decouper, UniformShotIsKeptExactly) {
    // The bounds are compared exactly, with and without speech: a shot with nothing to cut must
    // not lose a fraction at either end.
    for (bool parole : {false, true}) {
        const Decoupe d = decouper(uniforme(10.0), 10.0, false, parole);
        EXPECT_EQ(d.morceaux, (Morceaux{{0.0, 10.0}}));
        EXPECT_TRUE(d.chutes.empty());
    }
}

// A 60 s shot: blurry first second, shaky last second, a whip in the middle.
std::vector<Mesure> plan_rate(double duree) {
    // The whip stays at 30-31 s whatever duree is, so the length has to leave room after it. Its
    // samples run from 30.0 to 30.75 and become [29.75, 31.25] with the margin.
    auto m = uniforme(duree);
    entre(m, 0.0, 1.0, [](Mesure& x) { x.flou = 30.0; });
    entre(m, duree - 1.0, duree, [](Mesure& x) { x.mouvement = 20.0; });
    entre(m, 30.0, 31.0, [](Mesure& x) { x.vx = 1.2; });
    return m;
}

TEST(Decouper, SpeechLosesOnlyItsEnds) {
    // Speech keeps the whip, since cutting it would break the words; only the two failed ends go.
    const Decoupe d = decouper(plan_rate(60.0), 60.0, false, true);
    EXPECT_EQ(d.morceaux, (Morceaux{{1.0, 59.0}}));
    EXPECT_EQ(d.chutes, (std::vector<Chute>{{{0.0, 1.0}, RAISON_BOUTS}, {{59.0, 60.0}, RAISON_BOUTS}}));

    const Decoupe pas_parole = decouper(plan_rate(60.0), 60.0);
    EXPECT_EQ(pas_parole.morceaux, (Morceaux{{1.0, 29.75}, {31.25, 59.0}}));
    // The two ends are offcuts here as well, so the list is filtered by reason before the
    // comparison.
    EXPECT_EQ(chutes_de(pas_parole, RAISON_BRUSQUE), (std::vector<Chute>{{{29.75, 31.25}, RAISON_BRUSQUE}}));
}

TEST(Decouper, RulesInTheirOrderAndEveryOffcutWithItsReason) {
    // 30 s B-roll: blurry head, a smear at 5 s, a back-and-forth (10-12 s steady right, 13-15 s
    // left and shaky), then a still stretch 16-30 s.
    auto m = uniforme(30.0);
    entre(m, 0.0, 1.0, [](Mesure& x) { x.flou = 30.0; });
    // Blur 9 passes 5 × 1.35 = 6.75 and change 9 passes 2 × 2 = 4, so this single sample counts as
    // smeared.
    entre(m, 5.0, 5.25, [](Mesure& x) {
        x.flou = 9.0;
        x.mouvement = 9.0;
    });
    entre(m, 10.0, 12.01, [](Mesure& x) { x.vx = 0.2; });
    entre(m, 13.0, 15.01, [](Mesure& x) { x.vx = -0.2; });
    // temps * 4 is the sample's index, so vy flips sign from one sample to the next. That drift
    // makes the left leg, [12.75, 15.0], the less steady one; with the margin it becomes [12.5,
    // 15.25].
    entre(m, 13.0, 15.01, [](Mesure& x) { x.vy = (static_cast<int>(x.temps * 4) % 2) ? 0.1 : -0.1; });
    entre(m, 23.0, 30.0, [](Mesure& x) { x.mouvement = 3.0; });  // the end of the still stretch is livelier
    const Decoupe d = decouper(m, 30.0, true, false);

    const std::vector<Chute> attendues = {
        {{0.0, 1.0}, RAISON_BOUTS},
        {{4.75, 5.5}, RAISON_FILE},
        {{12.5, 15.25}, RAISON_ALLER_RETOUR},
        {{15.25, 22.625}, RAISON_STATIQUE},  // the still piece [15.25, 30] loses its duller half
    };
    EXPECT_EQ(d.chutes, attendues);
    // 22.625 is the middle of [15.25, 30]. The other pieces are under 8 s, the longest being [5.5,
    // 12.5], so the static rule leaves them whole.
    EXPECT_EQ(d.morceaux, (Morceaux{{1.0, 4.75}, {5.5, 12.5}, {22.625, 30.0}}));
    couvre_le_plan(d, 30.0);

    // Without the B-roll flag the still stretch stays.
    EXPECT_EQ(decouper(m, 30.0).morceaux, (Morceaux{{1.0, 4.75}, {5.5, 12.5}, {15.25, 30.0}}));
}

TEST(Decouper, PiecesShorterThanASecondGo) {
    auto m = uniforme(10.0);
    // With margins the two sudden moves remove [1.75, 2.5] and [3.0, 3.75]. The half second
    // between them is under the one-second minimum and becomes an offcut with its own reason.
    entre(m, 2.0, 2.25, [](Mesure& x) { x.vx = 1.0; });
    entre(m, 3.25, 3.5, [](Mesure& x) { x.vx = 1.0; });  // leaves [2.5, 3.0] between two sudden moves
    const Decoupe d = decouper(m, 10.0);
    EXPECT_EQ(d.morceaux, (Morceaux{{0.0, 1.75}, {3.75, 10.0}}));
    EXPECT_EQ(chutes_de(d, RAISON_COURT), (std::vector<Chute>{{{2.5, 3.0}, RAISON_COURT}}));
    couvre_le_plan(d, 10.0);
}

TEST(Decouper, OffcutsOfAtMostFourHundredthsAreNotListed) {
    // Measurements offset so that the failed head ends 0.04 s (then 0.05 s) into the clip.
    for (double offset : {-0.21, -0.20}) {
        // Shifting every time puts the first sample before 0. As the only bad one it ends the head
        // at offset + 0.25, which is 0.04 or 0.05.
        auto m = uniforme(10.0);
        for (auto& x : m) x.temps += offset;
        m[0].flou = 40.0;
        const Decoupe d = decouper(m, 10.0);
        EXPECT_NEAR(d.morceaux.front().debut, offset + 0.25, 1e-12);
        // The piece starts late in both cases; only the listing of the offcut differs. Comparing
        // with −0.205 tells the two offsets apart without testing doubles for equality.
        EXPECT_EQ(d.chutes.size(), offset < -0.205 ? 0u : 1u) << offset;
    }
}

}  // namespace
}  // namespace vireline::ostravel::coupe
