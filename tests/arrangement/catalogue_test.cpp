/*
 * Checks the steps that turn labelled clips into numbered folders, first one by one, then together
 * through ranger. Detection picks a type of shoot from the share of clips showing its labels, the
 * classifiers and time blocks spread the clips over sequences, and numbering turns sequence names
 * into folder names. Clips are built in memory, so no file is read, and their "/rushs/" paths
 * serve as keys in the results. The order of the catalogue's lists is part of what is tested,
 * because it settles ties and gives the folder numbers.
 */
#include <gtest/gtest.h>

#include <set>

#include "clips_test_support.h"
#include "derush/ligne_commande.h"
#include "ostravel/projets/blocs.h"
#include "ostravel/projets/catalogue.h"
#include "ostravel/projets/detection.h"
#include "ostravel/projets/numerotation.h"
#include "ostravel/projets/ranger.h"
#include "ostravel/projets/sequenceurs_simples.h"

namespace vireline::ostravel::projets {
namespace {

using test::clip;

// Keeps three lists in step: the choices, the keys the command line accepts and the types found by
// key. A new type has to be added to the expected keys here, in its place.
TEST(Catalogue, ChoicesAndCommandLineKeysAgree) {
    std::vector<std::string> keys;
    for (const auto& t : CHOIX()) keys.push_back(t.cle);
    EXPECT_EQ(keys, (std::vector<std::string>{"mariage", "soiree", "concert", "entreprise", "immobilier", "sport",
                                              "evenement", "voyage", "conference", "court_metrage", "generique"}));
    for (const auto& key : derush::CLES_TYPE()) EXPECT_NE(type_par_cle(key), nullptr) << key;
    EXPECT_EQ(derush::CLES_TYPE().size(), CHOIX().size() - 1);  // all but the window's conference
    // The generic type has one sequence per subject, then "Drone" at the end.
    EXPECT_EQ(GENERIQUE().sequences.size(), SUJETS().size() + 1);
    EXPECT_EQ(GENERIQUE().sequences.back(), "Drone");
    EXPECT_EQ(COURT_METRAGE().sequences, GENERIQUE().sequences);
}

// n clips of which `k` show `label` at `confidence`.
std::vector<Clip> showing(int n, std::vector<std::pair<std::string, int>> shown, double confidence = 0.5) {
    std::vector<Clip> clips;
    for (int i = 0; i < n; ++i) clips.push_back(clip("c" + std::to_string(i)));
    // The position runs on from one label to the next, so a clip gets at most one label. With
    // dancing 3 and bride 3, c0 to c2 dance and c3 to c5 show the bride. The counts must not add
    // up to more than n, as the index is not checked.
    int at = 0;
    for (const auto& [label, k] : shown) {
        for (int i = 0; i < k; ++i) clips[static_cast<size_t>(at++)].etiquettes[label] = confidence;
    }
    return clips;
}

// The name becomes part of the test's name, so it can hold only letters, digits and underscores,
// without repeats.
struct DetectionCase {
    const char* name;
    int clips;
    std::vector<std::pair<std::string, int>> shown;
    double confidence;
    const char* expected;
};

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, PicksTheType) {
    const auto& c = GetParam();
    EXPECT_EQ(detecter_type(showing(c.clips, c.shown, c.confidence)).type->cle, c.expected);
}

// In the first tie both types reach 3 of 10, in the second 2 of 10. The last case has half of its
// clips labelled, yet at 0.29 none of them counts. Without clips the generic type is chosen
// instead of dividing by zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, Detection,
    ::testing::Values(DetectionCase{"empty", 0, {}, 0.5, "generique"},
                      // Same share: the type earlier in TYPES wins.
                      DetectionCase{"tie_mariage_soiree", 10, {{"dancing", 3}, {"bride", 3}}, 0.5, "mariage"},
                      DetectionCase{"tie_soiree_voyage", 10, {{"beach", 2}, {"nightclub", 2}}, 0.5, "soiree"},
                      DetectionCase{"majority", 10, {{"bride", 1}, {"beach", 4}}, 0.5, "voyage"},
                      // 2 of 25 = 0.08 exactly wins; 1 of 13 ≈ 0.077 does not.
                      DetectionCase{"threshold_exact", 25, {{"concert", 2}}, 0.5, "concert"},
                      DetectionCase{"under_threshold", 13, {{"concert", 1}}, 0.5, "generique"},
                      // A tell-tale label must reach 0.3.
                      DetectionCase{"signal_at_0_3", 10, {{"sport", 5}}, 0.3, "sport"},
                      DetectionCase{"signal_under_0_3", 10, {{"sport", 5}}, 0.29, "generique"}),
    [](const auto& info) { return std::string(info.param.name); });

// The cases above run under "Cases/Detection", so this plain test can share the name without
// mixing with the fixture's suite.
TEST(Detection, ScoresEveryDetectableType) {
    auto d = detecter_type(showing(4, {{"bride", 1}}));
    EXPECT_EQ(d.scores.size(), TYPES().size());
    EXPECT_DOUBLE_EQ(d.scores.at("mariage"), 0.25);
    // A type without a matching clip is present with a zero; at() would throw if it were left out.
    EXPECT_DOUBLE_EQ(d.scores.at("voyage"), 0.0);
}

// One person label at 0.2 or more is enough to keep a clip out of B-roll, even when another is
// weak: child at 0.25 wins over people at 0.1. Without labels, the detector's count decides.
TEST(BRoll, PersonLabelThresholdAndDetector) {
    struct Case {
        std::map<std::string, double> labels;
        int persons;
        bool expected;
    } cases[] = {
        {{{"people", 0.2}}, 0, false},
        {{{"people", 0.19}}, 0, true},
        {{{"child", 0.25}, {"people", 0.1}}, 0, false},
        {{{"adult", 0.199}}, 0, true},
        {{}, 1, false},  // the person detector saw someone
        {{}, 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(est_broll(clip("x", std::nullopt, c.labels, c.persons)), c.expected);
    }
}

// The name of the folder for speech depends on the type, and the wedding and the trip both answer
// "Discours".
TEST(SpeakingSequence, PerType) {
    EXPECT_EQ(sequence_de_parole(*type_par_cle("soiree")), "Discours");
    EXPECT_EQ(sequence_de_parole(*type_par_cle("evenement")), "Prises de parole");
    EXPECT_EQ(sequence_de_parole(*type_par_cle("entreprise")), "Interviews");
    EXPECT_EQ(sequence_de_parole(MARIAGE()), "Discours");
    EXPECT_EQ(sequence_de_parole(VOYAGE()), "Discours");
}

// Numbers follow the type's order among the sequences present, with speech moved behind
// everything, even "Drone". "À classer" gets no number and comes back as it is.
TEST(Numbering, SpeakingSequencesLastWithoutGaps) {
    auto names = numeroter(MARIAGE(), {"Mairie", "Discours", "Drone", "À classer"});
    EXPECT_EQ(names.at("Mairie"), "01 - Mairie");
    EXPECT_EQ(names.at("Drone"), "02 - Drone");
    EXPECT_EQ(names.at("Discours"), "03 - Discours");
    EXPECT_EQ(names.at("À classer"), "À classer");

    // With the whole list present, the wedding runs to 11. Taking the speeches out of their place
    // is what gives "Soirée" 09, right after "Séance couple".
    std::set<std::string> all(MARIAGE().sequences.begin(), MARIAGE().sequences.end());
    auto full = numeroter(MARIAGE(), all);
    EXPECT_EQ(full.at("Préparation homme"), "01 - Préparation homme");
    EXPECT_EQ(full.at("Séance couple"), "08 - Séance couple");
    EXPECT_EQ(full.at("Soirée"), "09 - Soirée");
    EXPECT_EQ(full.at("Drone"), "10 - Drone");
    EXPECT_EQ(full.at("Discours"), "11 - Discours");

    // Corporate: both speaking sequences go last, in the type's order.
    auto corporate = numeroter(*type_par_cle("entreprise"), {"Interviews", "Discours", "Locaux", "Ambiance"});
    EXPECT_EQ(corporate.at("Locaux"), "01 - Locaux");
    EXPECT_EQ(corporate.at("Ambiance"), "02 - Ambiance");
    EXPECT_EQ(corporate.at("Interviews"), "03 - Interviews");
    EXPECT_EQ(corporate.at("Discours"), "04 - Discours");

    // Trip paths keep their text.
    auto trip = numeroter(VOYAGE(), {"Jour 1 - 24.09/01 - Arrivée", "Discours"});
    EXPECT_EQ(trip.at("Jour 1 - 24.09/01 - Arrivée"), "Jour 1 - 24.09/01 - Arrivée");
    EXPECT_EQ(trip.at("Discours"), "Discours");
}

// Unlike numeroter, this counts positions in the full list and leaves speech where it stands:
// "Discours" is 09 here and 11 there. A name foreign to the type comes back without a number.
TEST(Numbering, FolderOnTheFullModel) {
    EXPECT_EQ(dossier(MARIAGE(), "Mairie"), "03 - Mairie");
    EXPECT_EQ(dossier(MARIAGE(), "Discours"), "09 - Discours");
    EXPECT_EQ(dossier(MARIAGE(), "Bar"), "Bar");
}

TEST(TimeBlocks, GapIsStrict) {
    const double t0 = 1.7e9;
    // A gap of exactly 720 s keeps two clips together and one second more parts them. Equal dates
    // stay in one block.
    struct Case {
        double gap;
        size_t blocks;
    } cases[] = {{720.0, 1}, {721.0, 2}, {0.0, 1}};
    for (const auto& c : cases) {
        auto blocks = _blocs({clip("a", t0), clip("b", t0 + c.gap)});
        EXPECT_EQ(blocks.size(), c.blocks) << c.gap;
    }
}

TEST(TimeBlocks, DateOrderAndUndatedClipsLast) {
    const double t0 = 1.7e9;
    // "early" and "same" have the same date and keep their input order. "late" comes 5000 s after
    // them and opens a second block, which the undated clips join instead of forming their own.
    auto blocks = _blocs({clip("late", t0 + 5000), clip("none1"), clip("early", t0), clip("same", t0), clip("none2")});
    ASSERT_EQ(blocks.size(), 2u);
    std::vector<std::string> first, second;
    for (const auto& c : blocks[0]) first.push_back(c.fichier);
    for (const auto& c : blocks[1]) second.push_back(c.fichier);
    EXPECT_EQ(first, (std::vector<std::string>{"/rushs/early", "/rushs/same"}));
    EXPECT_EQ(second, (std::vector<std::string>{"/rushs/late", "/rushs/none1", "/rushs/none2"}));

    // Without any date there is a single block in input order; sorting by name would put "a"
    // first.
    auto undated = _blocs({clip("b"), clip("a")});
    ASSERT_EQ(undated.size(), 1u);
    EXPECT_EQ(undated[0][0].fichier, "/rushs/b");
    EXPECT_TRUE(_blocs({}).empty());
}

// Subjects are tried in order, not by strength: a statue at 0.25 beats a crowd at 0.9. At 0.24 the
// statue no longer counts, and the drone flag decides before any label is weighed.
TEST(BySubject, OrderOfQuestionsAndDrones) {
    auto result = classer_par_sujet({
        clip("crowd_and_statue", 1.0, {{"crowd", 0.9}, {"statue", 0.25}}),
        clip("crowd_only", 1.0, {{"crowd", 0.9}}),
        clip("weak", 1.0, {{"statue", 0.24}}),
        clip("drone", 1.0, {{"statue", 0.9}}, 0, 10, true),
    });
    EXPECT_EQ(result.at("/rushs/crowd_and_statue"), "Scène et décor");
    EXPECT_EQ(result.at("/rushs/crowd_only"), "Foule");
    EXPECT_EQ(result.at("/rushs/weak"), "À classer");
    EXPECT_EQ(result.at("/rushs/drone"), "Drone");
}

TEST(ByLabels, BestSumFloorAndTies) {
    const TypeProjet& soiree = *type_par_cle("soiree");
    auto result = classer_generique(
        {
            clip("bar", 1.0, {{"drink", 0.3}, {"wine", 0.2}, {"dancing", 0.4}}),
            clip("floor", 1.0, {{"dancing", 0.14}}),
            clip("tie", 1.0, {{"crowd", 0.2}}),  // Piste de danse and Ambiance both 0.2: first wins
            clip("drone", 1.0, {}, 0, 10, true),
        },
        soiree);
    EXPECT_EQ(result.at("/rushs/bar"), "Bar");
    EXPECT_EQ(result.at("/rushs/floor"), "À classer");
    EXPECT_EQ(result.at("/rushs/tie"), "Piste de danse");
    EXPECT_EQ(result.at("/rushs/drone"), "Drone");
}

// The conference can be forced by key although the command line does not offer it. Its stage clip
// stays to be sorted even with a strong label, while the drone clip still finds its sequence. An
// unknown key falls back to the generic type and does not throw.
TEST(Ranger, ForcedConferenceAndUnknownKey) {
    std::vector<Clip> clips = {clip("stage", 1.0, {{"stage", 0.9}, {"people", 0.5}}, 3),
                               clip("air", 1.0, {}, 0, 10, true)};
    auto conference = ranger(clips, std::string("conference"));
    EXPECT_EQ(conference.type->cle, "conference");
    EXPECT_EQ(conference.placements.at("/rushs/stage").sequence, "À classer");
    EXPECT_EQ(conference.placements.at("/rushs/air").sequence, "Drone");
    // With no person and no label, est_broll alone would say yes to this clip; its place under
    // "Drone" overrides that.
    EXPECT_FALSE(conference.placements.at("/rushs/air").broll);  // never B-roll in "Drone"

    auto unknown = ranger(clips, std::string("inconnu"));
    EXPECT_EQ(unknown.type->cle, "generique");
}

TEST(Ranger, AForcedTypeWinsOverDetection) {
    const double t = test::local(2024, 9, 24, 10);
    // Beach and sea point to a trip, which the first call confirms, so the wedding below can come
    // only from the forced key.
    std::vector<Clip> clips = {clip("a", t, {{"beach", 0.9}}, 2), clip("b", t + 60, {{"sea", 0.8}}, 2)};
    EXPECT_EQ(ranger(clips).type->cle, "voyage");
    auto forced = ranger(clips, std::string("mariage"));
    EXPECT_EQ(forced.type->cle, "mariage");
    const auto& names = MARIAGE().sequences;
    for (const auto& [path, p] : forced.placements) {
        // Each clip must land in one of the wedding's own sequences, so a path of the form "Jour 1
        // - ..." would fail.
        EXPECT_NE(std::find(names.begin(), names.end(), p.sequence), names.end()) << p.sequence;
    }
}

TEST(Ranger, BRollExceptInDroneSequences) {
    // A forced trip: the drone clip's path ends with "/Drone" and is never B-roll.
    const double t = test::local(2024, 9, 24, 10);
    // The clips are a minute apart and fall in the same beach moment. Two of them show nobody, and
    // the drone flag is what separates their answers.
    auto r = ranger({clip("vide", t, {{"beach", 0.9}}), clip("air", t + 60, {{"beach", 0.9}}, 0, 10, true),
                     clip("gens", t + 120, {{"beach", 0.9}}, 2)},
                    std::string("voyage"));
    EXPECT_TRUE(r.placements.at("/rushs/vide").broll);
    EXPECT_FALSE(r.placements.at("/rushs/air").broll);
    EXPECT_EQ(r.placements.at("/rushs/air").sequence, "Jour 1 - 24.09/01 - Plage/Drone");
    EXPECT_FALSE(r.placements.at("/rushs/gens").broll);
}

}  // namespace
}  // namespace vireline::ostravel::projets
