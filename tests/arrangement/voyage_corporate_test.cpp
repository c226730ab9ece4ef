/*
 * Checks how clips are sorted into named folders, first for a trip and then for a corporate shoot.
 * Small builders make synthetic clips whose dates, label scores and durations are chosen to sit on
 * either side of a rule. The trip tests go from the name of a single block up to full paths made
 * of day, numbered moment and optional drone subfolder. The corporate tests go from the speech
 * score of a block up to the folder given to its clips. Sorting results are maps keyed by clip
 * path, and tests share no state.
 */
#include <gtest/gtest.h>

#include "clips_test_support.h"
#include "ostravel/projets/corporate.h"
#include "ostravel/projets/voyage.h"

namespace vireline::ostravel::projets {
namespace {

using test::clip;
using test::local;

// Builds n clips one minute apart, named prefix0, prefix1 and so on. Labels go to indexes
// divisible by `every`, starting with 0, so n = 5 and every = 5 labels one clip in five. `every`
// must not be 0, as it is the divisor of a modulo.
std::vector<Clip> block_at(const std::string& prefix, double start, int n, std::map<std::string, double> labels = {},
                           int every = 1) {
    std::vector<Clip> clips;
    for (int i = 0; i < n; ++i) {
        clips.push_back(clip(prefix + std::to_string(i), start + 60.0 * i,
                             i % every == 0 ? labels : std::map<std::string, double>{}, 2));
    }
    return clips;
}

struct MomentCase {
    const char* name;
    // Hour of the first clip. With at most ten clips a minute apart, the whole block stays inside
    // this hour, so its median time does too.
    int hour;
    int clips;
    std::map<std::string, double> labels;
    int every;  // one clip in `every` shows the labels
    // Passed straight to _nom_moment. The rows that set it expect "Arrivée" when no other question
    // answers.
    bool first;
    const char* expected;
};

class MomentName : public ::testing::TestWithParam<MomentCase> {};

TEST_P(MomentName, FirstAnsweringQuestion) {
    const auto& c = GetParam();
    auto block = block_at("m", local(2024, 9, 24, c.hour, 0), c.clips, c.labels, c.every);
    EXPECT_EQ(_nom_moment(block, c.first), c.expected);
}

// Rows with two labels pin the order of the questions: at 13:00 pool wins over food, at 19:00
// table wins over beach. Rows with a large `every` pin how few clips are enough: one drink clip in
// ten gives "Apéro" at 18:00 but not at 16:00. In share_floor, sea at 0.24 on all four clips does
// not count, so the block falls through to "Arrivée".
INSTANTIATE_TEST_SUITE_P(
    Cases, MomentName,
    ::testing::Values(MomentCase{"median_4_is_night", 4, 3, {}, 1, false, "Soirée"},
                      MomentCase{"median_5_is_not", 5, 3, {}, 1, false, "Ambiance"},
                      MomentCase{"evening", 21, 3, {}, 1, false, "Soirée"},
                      MomentCase{"night_label", 14, 4, {{"spotlight", 0.5}}, 4, false, "Soirée"},
                      MomentCase{"lunch_by_the_pool", 13, 4, {{"pool", 0.5}, {"food", 0.6}}, 1, false, "Piscine"},
                      MomentCase{"dinner_in_the_sand", 19, 4, {{"table", 0.5}, {"beach", 0.6}}, 1, false, "Repas"},
                      MomentCase{"sea_and_sand", 11, 4, {{"sea", 0.5}, {"sand", 0.5}}, 1, false, "Plage"},
                      MomentCase{"sea_only", 11, 4, {{"sea", 0.5}}, 1, false, "Bateau"},
                      MomentCase{"sand_only", 11, 5, {{"beach", 0.5}}, 5, false, "Plage"},
                      MomentCase{"drink_at_18", 18, 10, {{"drink", 0.5}}, 10, false, "Apéro"},
                      MomentCase{"drink_at_16", 16, 10, {{"drink", 0.5}}, 10, false, "Ambiance"},
                      MomentCase{"car", 10, 3, {{"car", 0.5}}, 1, false, "Trajet"},
                      MomentCase{"first_of_trip", 10, 3, {}, 1, true, "Arrivée"},
                      MomentCase{"share_floor", 11, 4, {{"sea", 0.24}}, 1, true, "Arrivée"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing date and a date of 0.0 are treated alike.
TEST(Trip, NoDateMeansUnsorted) {
    auto result = classer_voyage({clip("a"), clip("b", 0.0)});
    EXPECT_EQ(result.at("/rushs/a"), "À classer");
    EXPECT_EQ(result.at("/rushs/b"), "À classer");
}

TEST(Trip, DaysMomentsAndDrones) {
    std::vector<Clip> clips;
    auto add = [&](std::vector<Clip> more) { clips.insert(clips.end(), more.begin(), more.end()); };
    // Day 1 (24.09): arrival, then beach at 11:00, then beach again after a 30-minute gap.
    add(block_at("arrivee", local(2024, 9, 24, 9), 2));
    add(block_at("plage1_", local(2024, 9, 24, 11), 3, {{"beach", 0.6}}));
    // The previous beach clip is at 11:02, so 43 minutes separate the two runs, yet both are
    // expected in folder 02.
    add(block_at("plage2_", local(2024, 9, 24, 11, 45), 2, {{"beach", 0.6}}));
    // Day 2 (25.09, day 2 of the trip): boat with a drone shot; beach again, a new folder that day.
    add(block_at("bateau", local(2024, 9, 25, 10), 2, {{"sea", 0.7}}));
    // Shot at 10:01, the same minute as bateau1. It shares the boat's moment and goes one level
    // deeper, in "Drone".
    Clip drone = clip("dji", local(2024, 9, 25, 10, 1), {{"sea", 0.7}}, 0, 20, true);
    clips.push_back(drone);
    add(block_at("plage3_", local(2024, 9, 25, 15), 2, {{"beach", 0.6}}));
    // Day 4 (27.09): a skipped day still counts.
    add(block_at("piscine", local(2024, 9, 27, 12), 2, {{"pool", 0.6}}));
    clips.push_back(clip("sans_date"));

    auto r = classer_voyage(clips);
    // Moment numbers restart at 01 each day, while the day number counts calendar days from the
    // first clip: 24.09 is 1, 27.09 is 4. A clip absent from the result makes at() throw, which
    // fails the test.
    EXPECT_EQ(r.at("/rushs/arrivee0"), "Jour 1 - 24.09/01 - Arrivée");
    EXPECT_EQ(r.at("/rushs/plage1_0"), "Jour 1 - 24.09/02 - Plage");
    EXPECT_EQ(r.at("/rushs/plage2_1"), "Jour 1 - 24.09/02 - Plage");
    EXPECT_EQ(r.at("/rushs/bateau0"), "Jour 2 - 25.09/01 - Bateau");
    EXPECT_EQ(r.at("/rushs/dji"), "Jour 2 - 25.09/01 - Bateau/Drone");
    EXPECT_EQ(r.at("/rushs/plage3_1"), "Jour 2 - 25.09/02 - Plage");
    EXPECT_EQ(r.at("/rushs/piscine0"), "Jour 4 - 27.09/01 - Piscine");
    EXPECT_EQ(r.at("/rushs/sans_date"), "À classer");
}

// Unlabelled clips starting at 11:42 (40 minutes) are absorbed by the beach folder; at 12:12 (70
// minutes) they get a numbered folder of their own.
TEST(Trip, AmbianceJoinsAMomentWithinTheHour) {
    struct Case {
        int gap_minutes;
        const char* expected;
    } cases[] = {{40, "Jour 1 - 24.09/01 - Plage"}, {70, "Jour 1 - 24.09/02 - Ambiance"}};
    for (const auto& c : cases) {
        std::vector<Clip> clips = block_at("plage", local(2024, 9, 24, 11), 3, {{"beach", 0.6}});
        // Last beach clip at 11:02; the "Ambiance" block starts gap minutes later.
        auto later = block_at("ambiance", local(2024, 9, 24, 11, 2) + 60.0 * c.gap_minutes, 2);
        clips.insert(clips.end(), later.begin(), later.end());
        auto r = classer_voyage(clips);
        EXPECT_EQ(r.at("/rushs/ambiance0"), c.expected) << c.gap_minutes;
        // The beach folder keeps its name and number in both cases.
        EXPECT_EQ(r.at("/rushs/plage0"), "Jour 1 - 24.09/01 - Plage");
    }
}

// Keeps the signs of people constant, so a test varies just the duration and the microphone score.
Clip speech_clip(const std::string& name, double date, double duration, double clues) {
    return clip(name, date, {{"microphone", clues}, {"people", 0.6}}, 10, duration);
}

// The duration limit sits between 44 and 45 seconds: in one_long, a single second on the second
// clip brings the score to 0. Length without clues scores 0, and so do long shots with a
// microphone but without the signs of people that speech_clip adds.
TEST(Corporate, SpeechBlockNeedsTwoLongShotsAndClues) {
    const double t0 = local(2024, 3, 5, 9);
    struct Case {
        const char* name;
        std::vector<Clip> block;
        double expected;
    } cases[] = {
        {"two_long_0_3", {speech_clip("a", t0, 45, 0.15), speech_clip("b", t0 + 60, 45, 0.15)}, 0.3 + 1.0},
        {"one_long", {speech_clip("a", t0, 45, 0.3), speech_clip("b", t0 + 60, 44, 0.3)}, 0.0},
        {"no_clue", {speech_clip("a", t0, 300, 0.0), speech_clip("b", t0 + 60, 300, 0.0)}, 0.0},
        {"long_broll",
         {clip("a", t0, {{"microphone", 0.5}}, 0, 100), clip("b", t0, {{"microphone", 0.5}}, 0, 100)},
         0.0},
    };
    // The score is computed in floating point, hence a tolerance instead of exact equality.
    for (const auto& c : cases) EXPECT_NEAR(score_discours(c.block), c.expected, 1e-12) << c.name;
}

TEST(Corporate, Blocks) {
    const double t0 = local(2024, 3, 5, 9);
    std::vector<Clip> clips = {
        // Block 0: arrival (nothing else answers), a meal, and work.
        clip("hall", t0, {{"building", 0.5}}, 2),
        clip("buffet", t0 + 60, {{"food", 0.25}}, 3),
        clip("bureau", t0 + 120, {{"computer", 0.3}, {"desk", 0.1}}, 1),
        clip("produit", t0 + 180, {{"packaging", 0.4}}, 0),
        // Block 1: the speeches (two long shots and clues), audience included.
        speech_clip("orateur1", t0 + 3600, 300, 0.4),
        speech_clip("orateur2", t0 + 3700, 200, 0.2),
        clip("public", t0 + 3800, {{"crowd", 0.6}}, 20, 8),
        // Block 2: ambiance.
        clip("couloir", t0 + 7200, {{"light", 0.4}}, 1),
        clip("air", t0 + 100, {}, 0, 30, true),
    };
    // Clips of block 0 are filed one by one, whereas the speech block carries its audience along:
    // "public" lasts 8 seconds and has no microphone label. The drone clip falls inside block 0 by
    // time but gets its own top-level folder.
    auto r = classer_corporate(clips);
    EXPECT_EQ(r.at("/rushs/hall"), "Arrivée et lieu");
    EXPECT_EQ(r.at("/rushs/buffet"), "Cocktail et repas");
    EXPECT_EQ(r.at("/rushs/bureau"), "Équipe au travail");
    EXPECT_EQ(r.at("/rushs/produit"), "Produit");
    EXPECT_EQ(r.at("/rushs/orateur1"), "Discours");
    EXPECT_EQ(r.at("/rushs/public"), "Discours");
    EXPECT_EQ(r.at("/rushs/couloir"), "Ambiance");
    EXPECT_EQ(r.at("/rushs/air"), "Drone");
}

TEST(Corporate, SingleBlockHasNoArrival) {
    const double t0 = local(2024, 3, 5, 9);
    auto plain = classer_corporate({clip("a", t0, {}, 1, 50), clip("b", t0 + 60, {}, 1, 50)});
    EXPECT_EQ(plain.at("/rushs/a"), "Ambiance");
    // Both clips pass the 45-second limit and their clues add up to 0.3, as in two_long_0_3, so a
    // lone block can still be a speech.
    auto speech = classer_corporate({speech_clip("a", t0, 50, 0.2), speech_clip("b", t0 + 60, 50, 0.1)});
    EXPECT_EQ(speech.at("/rushs/a"), "Discours");
}

}  // namespace
}  // namespace vireline::ostravel::projets
