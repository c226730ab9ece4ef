// Beats must fall on the kicks themselves, not some tens of milliseconds before: a cut placed on
// an early beat shows the picture change before the hit. Generated kicks at known times, several
// tempos and first-beat phases against the analysis hop, through the tracker and through the
// kick grid (a given tempo skips the grid).

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/beat/detect.h"
#include "ostravel/fondation/nombres.h"
#include "support/media.h"
#include "support/musique_synthetique.h"

namespace vireline::ostravel::beat {
namespace {

constexpr double ONE_HOP_S = static_cast<double>(HOP_LENGTH) / SAMPLE_RATE;  // 11.6 ms

struct CasCalage {
    double bpm;
    double premier_temps_s;
    std::optional<double> tempo_donne;
};

// Each true beat against the nearest detected one: all within 70 ms, no bias, on the attack.
void expect_on_the_attacks(const std::vector<double>& detected, const std::vector<double>& truths) {
    double signed_sum = 0.0, abs_sum = 0.0, worst = 0.0;
    std::size_t matched = 0;
    for (double truth : truths) {
        double nearest = 1e9;
        for (double t : detected) {
            if (std::abs(t - truth) < std::abs(nearest)) nearest = t - truth;
        }
        if (std::abs(nearest) > 0.07) continue;
        ++matched;
        signed_sum += nearest;
        abs_sum += std::abs(nearest);
        worst = std::max(worst, std::abs(nearest));
    }
    ASSERT_GT(truths.size(), 10u);
    ASSERT_EQ(matched, truths.size()) << "beats without a detected one within 70 ms";
    const double n = static_cast<double>(matched);
    EXPECT_NEAR(signed_sum / n, 0.0, 0.003) << "beats early (negative) or late on average, s";
    EXPECT_LE(abs_sum / n, 0.005) << "mean |error|, s";
    EXPECT_LE(worst, ONE_HOP_S) << "largest |error|, s";
}

class CalageDesTemps : public ::testing::TestWithParam<CasCalage> {};

TEST_P(CalageDesTemps, EachBeatOnItsKickWithinOneHop) {
    const CasCalage c = GetParam();
    test::MotifBatterie m;
    m.bpm = c.bpm;
    m.duree_s = 20.0;
    m.premier_temps_s = c.premier_temps_s;
    m.nom = "calage_" + fondation::decimales(c.bpm, 0) + "_" + fondation::decimales(c.premier_temps_s, 4);
    const auto path = test::generated_media(m.nom + ".wav", m.arguments_ffmpeg());
    const BeatGrid grid = detect_beats(path.string(), 70.0, 180.0, c.tempo_donne);

    // Every kick is judged, the first ones too (the tracker once opened its chain in the
    // silence before the first kick).
    expect_on_the_attacks(grid.beat_times, m.temps_vrais());
}

INSTANTIATE_TEST_SUITE_P(Kicks, CalageDesTemps,
                         ::testing::Values(CasCalage{90.0, 0.25, std::nullopt}, CasCalage{128.0, 0.2581, std::nullopt},
                                           CasCalage{174.0, 0.2537, std::nullopt},
                                           CasCalage{174.0, 0.2619, std::nullopt}, CasCalage{174.0, 0.25, std::nullopt},
                                           CasCalage{120.0, 0.2537, 120.0}),
                         [](const auto& info) {
                             const CasCalage& c = info.param;
                             return "bpm" + fondation::decimales(c.bpm, 0) + "_premier_" +
                                    fondation::decimales(c.premier_temps_s * 10000.0, 0) +
                                    (c.tempo_donne ? "_tempo_donne" : "");
                         });

// The attack lag was measured on the kick: other sharp attacks must land as well.
TEST(CalageAutresAttaques, ClicksAndNoiseBurstsAlsoOnTheirAttacks) {
    struct Cas {
        std::string nom;
        std::string expression;  // aevalsrc, one hit every `periode_s` from `premier_s`
        double premier_s;
        double periode_s;
    };
    const Cas cas[] = {
        {"calage_clics", "gte(t,0.25)*0.8*sin(2*PI*1000*t)*lt(mod(t-0.25,0.5),0.01)", 0.25, 0.5},
        {"calage_bruit", "gte(t,0.3)*0.6*(2*random(0)-1)*exp(-30*mod(t-0.3,0.48))", 0.3, 0.48},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto path = test::generated_media(
            c.nom + ".wav", {"-f", "lavfi", "-i", "aevalsrc='" + c.expression + "':s=44100:d=20", "-c:a", "pcm_s16le"});
        std::vector<double> truths;
        for (double t = c.premier_s; t < 19.9; t += c.periode_s) truths.push_back(t);
        expect_on_the_attacks(detect_beats(path.string()).beat_times, truths);
    }
}

}  // namespace
}  // namespace vireline::ostravel::beat
