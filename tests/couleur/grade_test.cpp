// The coherent grade's arithmetic on pixel samples.

#include <random>
#include <set>

#include <gtest/gtest.h>

#include "ostravel/couleur/grade.h"

namespace couleur = vireline::ostravel::couleur;
using couleur::Rgb;

namespace {

std::vector<Rgb> uniforme(double bas, double haut, double plus = 0) {
    std::mt19937 alea(3);
    std::uniform_real_distribution<double> u(bas, haut);
    std::vector<Rgb> px;
    for (int i = 0; i < 6000; ++i) {
        const double v = u(alea);
        px.push_back({v + plus, v + plus, v * 0.9 + plus});
    }
    return px;
}

TEST(Grade, IdentityRenderingLeavesAVideoSampleUnchanged) {
    const auto px = uniforme(0.05, 0.55);
    // Compared exactly, without a tolerance: an identity rendering may not shift a value even by
    // rounding.
    EXPECT_EQ(couleur::rendu(px, nullptr, {}), px);
}

TEST(Grade, StatisticsInterpolateBetweenRanks) {
    std::vector<Rgb> px;
    for (int i = 0; i <= 100; ++i) px.push_back({i / 100.0, i / 100.0, i / 100.0});
    px.push_back({2, 2, 2});  // clipped to 1, burned
    const auto s = couleur::stats(px);
    // The 102 values have ranks 0 to 101. Half of 101 is 50.5, midway between 0.50 and 0.51, hence
    // 0.505.
    EXPECT_NEAR(s.mediane, 0.505, 1e-9);
    EXPECT_NEAR(s.p2, 0.0202, 1e-9);
    EXPECT_NEAR(s.brule, 3.0 / 102, 1e-12);  // 0.99, 1.0 and the clipped 2
    EXPECT_EQ(couleur::chroma({{0.5, 0.5, 0.5}}), 0.0);
    EXPECT_NEAR(couleur::chroma({{0.6, 0.4, 0.3}}), 0.3, 1e-12);
}

TEST(Grade, ADarkShotIsBroughtTowardsTheTarget) {
    const auto px = uniforme(0.05, 0.55);
    const auto avant = couleur::stats(px);
    const auto r = couleur::regler(px, nullptr, false, {}, false, avant, couleur::CIBLE_MED, 0.78);
    // The sample centres near 0.30, about 0.15 short of 0.45. The gap has to close by more than
    // 0.05, so a token change fails.
    EXPECT_LT(std::abs(r.apres.mediane - 0.45), std::abs(avant.mediane - 0.45) - 0.05);
}

TEST(Grade, ADroneIsNeverDarkened) {
    // Adding 0.3 moves the sample to roughly 0.35 to 0.85, already above the 0.45 of the previous
    // test.
    const auto px = uniforme(0.05, 0.55, 0.3);
    const auto avant = couleur::stats(px);
    const auto r = couleur::regler(px, nullptr, false, {}, true, avant, couleur::CIBLE_MED, 0.78);
    EXPECT_GE(r.k, 0.85);
    EXPECT_GE(r.e, 1.0);
    EXPECT_GE(r.apres.mediane, avant.mediane - 0.02);
}

TEST(Grade, CdlFormulasOfBothModes) {
    couleur::Cdl wb;
    wb.offset = {-0.01, 0.002, 0.012};
    const auto log = couleur::cdl_de(true, wb, 0.03, 1.1);
    EXPECT_NEAR(log.slope[0], 1.1, 1e-12);
    // 0.421 is the pivot: 1.1 * 0.421 + 0.421 * (1 - 1.1) gives 0.421 back. The balance offset is
    // scaled by the slope, the 0.03 is not: -0.011 - 0.0421 + 0.03 = -0.0231.
    EXPECT_NEAR(log.offset[0], 1.1 * -0.01 + 0.421 * (1 - 1.1) + 0.03, 1e-5);
    couleur::Cdl wbv;
    wbv.slope = {0.95, 1.0, 1.05};
    const auto video = couleur::cdl_de(false, wbv, 1.2, 0.9);
    // In video mode the third argument multiplies the slope instead of joining the offset: 0.9 *
    // 1.2 * 1.05 = 1.134.
    EXPECT_NEAR(video.slope[2], 0.9 * 1.2 * 1.05, 1e-5);
    EXPECT_NEAR(video.offset[1], 0.435 * 0.1, 1e-5);
}

TEST(Grade, TheSampleIsTheSameAtEveryRun) {
    std::vector<Rgb> px;
    // Each red value is the pixel's index, so a pixel drawn twice would shrink the set below.
    for (int i = 0; i < 20000; ++i) px.push_back({i * 1.0, 0, 0});
    const auto a = couleur::echantillon(px), b = couleur::echantillon(px);
    ASSERT_EQ(a.size(), 6000u);
    EXPECT_EQ(a, b);
    std::set<double> distincts;
    for (const auto& p : a) distincts.insert(p[0]);
    EXPECT_EQ(distincts.size(), 6000u);  // no repetition
}

}  // namespace
