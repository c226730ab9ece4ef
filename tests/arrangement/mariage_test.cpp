/*
 * Checks the rules that classer_mariage applies on top of the model's phases: drones set apart,
 * preparation split by side, group photos, speeches and smoothing. The phase helper writes the
 * wanted class into a clip as a label, and the stand_in model reads it back, so each test chooses
 * the phase and varies only dates, labels, persons and duration. Results are looked up by path,
 * under /rushs/. Two tests also call _lisser and est_discours directly.
 */
#include <gtest/gtest.h>

#include "clips_test_support.h"
#include "ostravel/apprentissage/modele.h"
#include "ostravel/projets/mariage.h"

namespace vireline::ostravel::projets {
namespace {

using apprentissage::Modele;
using test::clip;
using test::local;

// A stand-in model whose answer is written in the clip: the label "phase:{class}" at 1 makes
// it predict that class, so that the rules on top of the model can be tested alone.
Modele stand_in() {
    // Label k of the vocabulary belongs to class k, and the weights below rely on this shared
    // order. Labels outside the vocabulary, such as suit or microphone, do not sway the model, so
    // the tests can add them freely for the rules.
    Modele m;
    m.classes = apprentissage::SEQUENCES();
    for (const auto& c : m.classes) m.vocabulaire.push_back("phase:" + c);
    const size_t size = apprentissage::taille_description(m.vocabulaire.size());
    // Mean 0 and deviation 1 leave the features as they are: a phase label at 1 scores 10 for its
    // class and 0 for the others.
    m.moyennes.assign(size, 0.0);
    m.ecarts.assign(size, 1.0);
    for (size_t k = 0; k < m.classes.size(); ++k) {
        std::vector<double> row(size, 0.0);
        // The clip's own labels start at index 23 of the description, after the fixed features, so
        // each row answers to a single label.
        row[23 + k] = 10.0;
        m.poids.push_back(row);
    }
    m.biais.assign(m.classes.size(), 0.0);
    return m;
}

// The defaults, two persons and ten seconds, stay below the group photo and speech limits; a test
// that wants either rule must ask for it.
Clip phase(const std::string& name, const std::string& cls, double date, std::map<std::string, double> labels = {},
           int persons = 2, double duration = 10.0) {
    labels["phase:" + cls] = 1.0;
    return clip(name, date, std::move(labels), persons, duration);
}

// Offsets added to it are in seconds.
const double T0 = local(2024, 6, 15, 10);

TEST(Wedding, DronesOnlyNeverConsultTheModel) {
    Modele broken = stand_in();
    broken.moyennes.pop_back();  // any prediction would raise
    auto result = classer_mariage({clip("a", T0, {}, 0, 10, true), clip("b", T0, {}, 0, 10, true)}, &broken);
    EXPECT_EQ(result.at("/rushs/a"), "Drone");
    EXPECT_EQ(result.at("/rushs/b"), "Drone");
    // A single ground clip is enough to bring the model in, and its short list of means then
    // raises.
    EXPECT_THROW(classer_mariage({clip("a", T0, {}, 0, 10, true), phase("g", "Mairie", T0)}, &broken),
                 std::runtime_error);
}

TEST(Wedding, PreparationSideBlockByBlock) {
    const Modele m = stand_in();
    // Each block opens one gap after the previous one opened; p3b, 60 s after p3, stays in block
    // 3.
    const double gap = 721.0;
    auto result = classer_mariage(
        {
            // Block 1: no side label at all → the first block is the groom's.
            phase("p1", "Préparation", T0),
            // Block 2: bride 1.2 × groom exactly → not clear, keeps the previous side.
            phase("p2", "Préparation", T0 + gap, {{"wedding_dress", 0.6}, {"suit", 0.5}}),
            // Block 3: bride clearly.
            phase("p3", "Préparation", T0 + 2 * gap, {{"gown", 0.4}, {"flower", 0.3}}),
            phase("p3b", "Préparation", T0 + 2 * gap + 60),
            // Block 4: nothing → keeps the bride's side.
            phase("p4", "Préparation", T0 + 3 * gap),
            // Block 5: groom clearly.
            phase("p5", "Préparation", T0 + 4 * gap, {{"suit", 0.7}, {"bouquet", 0.2}}),
            phase("m", "Mairie", T0 + 5 * gap),
        },
        &m);
    EXPECT_EQ(result.at("/rushs/p1"), "Préparation homme");
    EXPECT_EQ(result.at("/rushs/p2"), "Préparation homme");
    EXPECT_EQ(result.at("/rushs/p3"), "Préparation femme");
    // It has no side label of its own: the side is settled for the whole block.
    EXPECT_EQ(result.at("/rushs/p3b"), "Préparation femme");
    EXPECT_EQ(result.at("/rushs/p4"), "Préparation femme");
    EXPECT_EQ(result.at("/rushs/p5"), "Préparation homme");
    EXPECT_EQ(result.at("/rushs/m"), "Mairie");
}

TEST(Wedding, GroupPhotosAreSmoothed) {
    const Modele m = stand_in();
    // Eight persons meet the minimum of five, so the outdoor value alone decides.
    auto group = [&](const std::string& name, double t, double outdoor) {
        return phase(name, "Cocktail", t, {{"outdoor", outdoor}}, 8);
    };
    auto result = classer_mariage(
        {
            phase("c1", "Cocktail", T0), phase("c2", "Cocktail", T0 + 60),
            group("g1", T0 + 120, 0.5),  // alone among cocktails: smoothed away
            phase("c3", "Cocktail", T0 + 180), phase("c4", "Cocktail", T0 + 240), group("h1", T0 + 3000, 0.6),
            group("h2", T0 + 3060, 0.6), group("h3", T0 + 3120, 0.6), group("h4", T0 + 3180, 0.6),
            group("h5", T0 + 3240, 0.3),  // exactly 0.3: not a group, but outvoted
        },
        &m);
    EXPECT_EQ(result.at("/rushs/g1"), "Cocktail");
    EXPECT_EQ(result.at("/rushs/c2"), "Cocktail");
    // The edge of the run: two cocktails come just before it, but the group clips after it carry
    // the vote.
    EXPECT_EQ(result.at("/rushs/h1"), "Photos de groupe");
    EXPECT_EQ(result.at("/rushs/h4"), "Photos de groupe");
    EXPECT_EQ(result.at("/rushs/h5"), "Photos de groupe");
}

TEST(Wedding, GroupPhotoNeedsFivePersonsAndALabelAbove0_3) {
    const Modele m = stand_in();
    // Each clip fails one condition only: nine persons with a label at exactly 0.3, then a label
    // at 0.9 with four persons. With two clips the smoothing ties and changes nothing, so it
    // cannot hide a wrong answer.
    auto result = classer_mariage({phase("at_0_3", "Cocktail", T0, {{"outdoor", 0.3}}, 9),
                                   phase("four", "Cocktail", T0 + 60, {{"crowd", 0.9}}, 4)},
                                  &m);
    EXPECT_EQ(result.at("/rushs/at_0_3"), "Cocktail");
    EXPECT_EQ(result.at("/rushs/four"), "Cocktail");
}

TEST(Wedding, Smoothing) {
    using V = std::vector<std::string>;
    // The lone P is outvoted four to one.
    EXPECT_EQ(_lisser({"C", "C", "P", "C", "C"}), (V{"C", "C", "C", "C", "C"}));
    EXPECT_EQ(_lisser({"P", "C"}), (V{"P", "C"}));  // each ties and keeps its own
    EXPECT_EQ(_lisser({}), V{});
    // Judged on the answers before smoothing; ties go to the first met in the window.
    EXPECT_EQ(_lisser({"A", "B", "B", "C", "C", "A"}, 1), (V{"A", "B", "B", "C", "C", "A"}));
    // One vote each around B: a clip whose own answer is among the tied ones keeps it, even though
    // A is met first.
    EXPECT_EQ(_lisser({"A", "B", "C"}, 1), (V{"A", "B", "C"}));
    // Around B, A and C have two votes each and B one, so B cannot stay, and A wins as the first
    // met.
    EXPECT_EQ(_lisser({"A", "A", "B", "C", "C"}, 2), (V{"A", "A", "A", "C", "C"}));
}

TEST(Wedding, Speeches) {
    // Two ways into a speech: a long clip (120 s counts, 119 s does not) or a microphone label,
    // for which 0.3 and five seconds suffice. Dancing at 0.3 keeps the 200 s first dance out, and
    // clips of the Mairie and Préparation phases are left alone.
    const Modele m = stand_in();
    auto result = classer_mariage(
        {
            phase("static_couple", "Séance couple", T0, {}, 2, 120.0),
            phase("static_mairie", "Mairie", T0 + 60, {}, 2, 120.0),
            phase("mic_soiree", "Soirée", T0 + 120, {{"microphone", 0.3}}, 4, 5.0),
            phase("first_dance", "Soirée", T0 + 180, {{"dancing", 0.3}}, 2, 200.0),
            phase("short_cocktail", "Cocktail", T0 + 240, {}, 2, 119.0),
            phase("prep_mic", "Préparation", T0 + 300, {{"microphone", 0.9}}, 2, 10.0),
        },
        &m);
    EXPECT_EQ(result.at("/rushs/static_couple"), "Discours");
    EXPECT_EQ(result.at("/rushs/static_mairie"), "Mairie");
    EXPECT_EQ(result.at("/rushs/mic_soiree"), "Discours");
    EXPECT_EQ(result.at("/rushs/first_dance"), "Soirée");
    EXPECT_EQ(result.at("/rushs/short_cocktail"), "Cocktail");
    // The microphone is ignored here; with no side label, the first preparation block goes to the
    // groom.
    EXPECT_EQ(result.at("/rushs/prep_mic"), "Préparation homme");
    // Called directly: a drone clip is refused although both its microphone label and its 300 s
    // would qualify.
    EXPECT_FALSE(est_discours(clip("drone", T0, {{"microphone", 0.9}}, 0, 300, true)));
}

}  // namespace
}  // namespace vireline::ostravel::projets
