// The metrical level of the tempo: 3:2 and 2:1 readings weighed on hand-made attack curves, and
// end to end on generated loops whose autocorrelation misleads (a techno loop with a stab every
// three eighths, read at 2/3 of its tempo before; a hip-hop loop) and on the real hip-hop loop.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "ostravel/beat/detect.h"
#include "ostravel/beat/metrical_level.h"
#include "support/media.h"
#include "support/musique_synthetique.h"

namespace vireline::ostravel::beat {
namespace {

constexpr double R = 22050.0 / 256.0;  // envelope frames per second

// An attack curve of `seconds` with `height` at every multiple of `period_s` from `first_s`.
std::vector<double> attaques(double seconds, double period_s, double height, double first_s = 0.2,
                             std::vector<double> base = {}) {
    if (base.empty()) base.assign(static_cast<std::size_t>(seconds * R), 0.02);
    for (double t = first_s; t < seconds - 0.1; t += period_s) {
        const auto f = static_cast<std::size_t>(std::lround(t * R));
        for (std::size_t j = f; j < std::min(base.size(), f + 3); ++j) base[j] = std::max(base[j], height);
    }
    return base;
}

std::vector<double> battements(double seconds, double period_s, double first_s = 0.2) {
    std::vector<double> t;
    for (double x = first_s; x < seconds - 0.1; x += period_s) t.push_back(x);
    return t;
}

TEST(GridStrength, EveryOtherPointMustBeAttackedToo) {
    const double beat = 60.0 / 120.0;
    const auto kicks = attaques(30, beat, 1.0);
    EXPECT_GT(grid_strength(kicks, R, beat), 0.9);
    // A grid at double time lands on nothing every other point: its weaker half is empty.
    EXPECT_LT(grid_strength(kicks, R, beat / 2), 0.2);
    // At 3/2 of the period, one point in two falls between kicks.
    EXPECT_LT(grid_strength(kicks, R, 1.5 * beat), 0.2);
}

TEST(ChooseThreeTwo, FourOnTheFloorUnderAStabEveryThreeEighths) {
    const double beat = 60.0 / 125.7;
    const auto bass = attaques(30, beat, 0.7);                                      // a kick on every beat
    const auto full = attaques(30, 1.5 * beat, 1.0, 0.2, attaques(30, beat, 0.5));  // the stab over it
    // Read at 2/3 (83.8), the kick puts it back at 125.7; read right, it stays.
    const LevelChoice from_slow = choose_three_two(60.0 / (1.5 * beat), full, bass, R, 70, 180);
    EXPECT_TRUE(from_slow.track_again);
    EXPECT_NEAR(from_slow.bpm, 125.7, 0.01);
    EXPECT_FALSE(choose_three_two(125.7, full, bass, R, 70, 180).track_again);
    // Out of the range, no neighbour is taken.
    EXPECT_FALSE(choose_three_two(60.0 / (1.5 * beat), full, bass, R, 70, 120).track_again);
}

TEST(ChooseThreeTwo, AKickThatFillsTheNeighbourOnlyPartlyLeavesTheReading) {
    // Boom-bap: kick on 1 and the "and" of 2 of each bar at 92, snare on 2 and 4.
    const double beat = 60.0 / 92.0;
    const auto bass = attaques(30, 4 * beat, 0.6, 0.2 + 1.5 * beat, attaques(30, 4 * beat, 0.8));
    const auto full = attaques(30, 2 * beat, 0.9, 0.2 + beat, bass);
    EXPECT_FALSE(choose_three_two(92.0, full, bass, R, 70, 180).track_again);
}

struct CasOctave {
    const char* nom;
    double bpm;
    double period_s;
    double fort, faible;  // attacks of the beats, alternately
    double demi;          // attack half-way between beats
    double min_bpm, max_bpm;
    double attendu;
    bool reprendre;  // tracked again at the new tempo
};

TEST(ChooseOctave, HalvesDoublesOrKeeps) {
    const CasOctave cas[] = {
        // Every other beat much weaker on the full band at 184: half.
        {"alternance_184", 184, 60.0 / 184, 1.0, 0.4, 0.05, 70, 200, 92, true},
        // Alike beats at 174: kept.
        {"egaux_174", 174, 60.0 / 174, 1.0, 0.95, 0.05, 70, 180, 174, false},
        // Beyond the range searched (the tracker drifted to 189): half, whatever the alternation.
        {"hors_plage_189", 189.3, 60.0 / 189.3, 1.0, 1.0, 0.05, 70, 180, 94.65, true},
        // Half beats as strong as the beats at 75: double.
        {"demi_temps_75", 75, 0.8, 1.0, 1.0, 0.95, 70, 180, 150, true},
        // Half beats much weaker at 75: kept.
        {"croches_faibles_75", 75, 0.8, 1.0, 1.0, 0.3, 70, 180, 75, false},
        // Double beyond the range: kept.
        {"double_hors_plage_95", 95, 60.0 / 95, 1.0, 1.0, 1.0, 70, 180, 95, false},
    };
    for (const CasOctave& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto beats = battements(30, c.period_s);
        auto full = attaques(30, 2 * c.period_s, c.fort);
        full = attaques(30, 2 * c.period_s, c.faible, 0.2 + c.period_s, full);
        full = attaques(30, c.period_s, c.demi, 0.2 + c.period_s / 2, full);
        const LevelChoice choice = choose_octave(c.bpm, beats, full, full, R, c.min_bpm, c.max_bpm);
        EXPECT_NEAR(choice.bpm, c.attendu, 0.01);
        EXPECT_EQ(choice.track_again, c.reprendre);
        // Kept: the same beats.
        if (!c.reprendre) EXPECT_EQ(choice.beat_times, beats);
    }
}

struct CasBoucle {
    test::BoucleStyle boucle;
    double tempo_attendu;
    friend void PrintTo(const CasBoucle& c, std::ostream* out) { *out << c.boucle.nom; }
};

std::vector<CasBoucle> cas_boucles() {
    using Style = test::BoucleStyle::Style;
    return {
        {{"techno_3_2_125_7", Style::techno_trois_deux, 125.7, 20.0}, 125.7},
        {{"techno_3_2_132", Style::techno_trois_deux, 132.0, 20.0}, 132.0},
        {{"hiphop_92", Style::hiphop, 92.0, 20.0}, 92.0},
        {{"hiphop_86", Style::hiphop, 86.0, 20.0}, 86.0},
    };
}

class NiveauSurBoucles : public ::testing::TestWithParam<CasBoucle> {};

TEST_P(NiveauSurBoucles, TempoAtTheBeatOfTheKickAndSnare) {
    const CasBoucle& c = GetParam();
    const auto path = test::generated_media(c.boucle.nom + ".wav", c.boucle.arguments_ffmpeg());
    const BeatGrid grid = detect_beats(path.string());
    EXPECT_NEAR(grid.bpm, c.tempo_attendu, 0.02 * c.tempo_attendu);
    EXPECT_GE(test::f_measure(grid.beat_times, c.boucle.temps_vrais(), 0.07), 0.9);
}

INSTANTIATE_TEST_SUITE_P(Boucles, NiveauSurBoucles, ::testing::ValuesIn(cas_boucles()),
                         [](const auto& info) { return info.param.boucle.nom; });

TEST(FoldIntoRange, NearestWholeRatioInsideTheAskedRange) {
    struct Cas {
        double bpm, min_bpm, max_bpm, attendu;
    };
    const Cas cas[] = {
        {120, 40, 240, 120},   // inside: unchanged
        {120, 40, 100, 60},    // halved, not thirded
        {250, 40, 240, 125},   // beyond the top
        {50, 70, 180, 100},    // doubled
        {30, 70, 180, 90},     // neither half nor double fits: tripled
        {120, 100, 110, 110},  // no ratio fits: the nearest bound
    };
    for (const Cas& c : cas) {
        EXPECT_DOUBLE_EQ(fold_into_range(c.bpm, c.min_bpm, c.max_bpm), c.attendu)
            << c.bpm << " in " << c.min_bpm << "-" << c.max_bpm;
    }
}

// The level is weighed over the wide range, then folded: a 120 BPM piece asked under 100 reads
// 60, one beat in two, the kicks that open each pair.
TEST(FoldIntoRange, AskedUnderItsTempoAPieceReadsAtHalfOnItsKicks) {
    test::MotifBatterie m;
    m.nom = "bpm120_plafond";
    m.bpm = 120;
    m.duree_s = 20;
    const auto path = test::generated_media(m.nom + ".wav", m.arguments_ffmpeg());
    const BeatGrid grid = detect_beats(path.string(), WIDE_MIN_BPM, 100.0);
    EXPECT_NEAR(grid.bpm, 60.0, 0.05);
    const std::vector<double> truths = m.temps_vrais();
    // The beats fall on kicks, one in two.
    double on_kicks = 0;
    for (double t : grid.beat_times) {
        for (double k : truths) on_kicks += std::abs(t - k) < 0.03 ? 1 : 0;
    }
    EXPECT_GE(on_kicks, 0.95 * static_cast<double>(grid.beat_times.size()));
    EXPECT_NEAR(static_cast<double>(grid.beat_times.size()), truths.size() / 2.0, 2.0);
}

}  // namespace
}  // namespace vireline::ostravel::beat
