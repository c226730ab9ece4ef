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
    double signed_sum = 0.0, abs_sum = 0.0, worst = 0.0;
    std::size_t judged = 0, matched = 0;
    for (double truth : m.temps_vrais()) {
        ++judged;
        double nearest = 1e9;
        for (double t : grid.beat_times) {
            if (std::abs(t - truth) < std::abs(nearest)) nearest = t - truth;
        }
        if (std::abs(nearest) > 0.07) continue;
        ++matched;
        signed_sum += nearest;
        abs_sum += std::abs(nearest);
        worst = std::max(worst, std::abs(nearest));
    }
    ASSERT_GT(judged, 10u);
    ASSERT_EQ(matched, judged) << "kicks without a beat within 70 ms";
    const double n = static_cast<double>(matched);
    EXPECT_NEAR(signed_sum / n, 0.0, 0.003) << "beats early (negative) or late on average, s";
    EXPECT_LE(abs_sum / n, 0.005) << "mean |error|, s";
    EXPECT_LE(worst, ONE_HOP_S) << "largest |error|, s";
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

}  // namespace
}  // namespace vireline::ostravel::beat
