/*
 * Checks the percentile, the median and the half-to-even rounding on small tables worked out by
 * hand. Percentile and median take their values in any order and give 0 for an empty list.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <vector>

#include "ostravel/fondation/statistiques.h"

using vireline::ostravel::fondation::arrondi_demi_pair;
using vireline::ostravel::fondation::centile;
using vireline::ostravel::fondation::mediane;

TEST(Centile, InterpolatesBetweenRanksWhateverTheOrder) {
    struct Cas {
        std::vector<double> valeurs;
        double q;
        double attendu;
    };
    // The rank is q % of (count - 1), and the result lies between its two neighbours. For {1, 1,
    // 1, 9} at 90 the rank is 2.7, so 1 + 0.7 × 8 = 6.6.
    const std::vector<Cas> cas = {
        {{}, 50, 0.0},
        {{7}, 0, 7.0},
        {{7}, 100, 7.0},
        {{1, 2, 3, 4, 5}, 50, 3.0},
        {{5, 1, 4, 2, 3}, 50, 3.0},
        {{10, 0}, 25, 2.5},
        {{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 98, 98.0},
        {{3, 1, 2}, 0, 1.0},
        {{3, 1, 2}, 100, 3.0},
        {{1, 1, 1, 9}, 90, 6.6},  // between the two highest ranks, ties included
        {{4, 2}, 150, 4.0},       // a share beyond the ends stays at the ends
    };
    for (const auto& c : cas) {
        EXPECT_NEAR(centile(c.valeurs, c.q), c.attendu, 1e-12) << c.q;
        // The same values as float, with a wider tolerance because float holds only about seven
        // digits.
        const std::vector<float> f(c.valeurs.begin(), c.valeurs.end());
        EXPECT_NEAR(centile(f, c.q), c.attendu, 1e-5) << c.q;
    }
}

TEST(Mediane, MiddleValueOrMeanOfTheTwoWhateverTheOrder) {
    struct Cas {
        std::vector<double> valeurs;
        double attendu;
    };
    const std::vector<Cas> cas = {
        {{}, 0.0},
        {{7.0}, 7.0},
        {{3.0, 1.0, 2.0}, 2.0},
        {{4.0, 1.0, 3.0, 2.0}, 2.5},
        {{9.0, 9.0, 1.0, 1.0}, 5.0},          // ties on both sides of the middle
        {{5.0, -1.0, 100.0, 2.0, 0.0}, 2.0},  // an outlier does not move it
        {{0.1, 0.7, 0.2, 0.4}, 0.3},
    };
    for (const auto& c : cas) EXPECT_DOUBLE_EQ(mediane(c.valeurs), c.attendu) << c.valeurs.size();
}

TEST(ArrondiDemiPair, HalvesGoToTheEvenNeighbourInAnyRoundingMode) {
    const std::vector<std::pair<double, double>> cas = {{0.5, 0},    {1.5, 2},   {2.5, 2},          {3.5, 4},
                                                        {-0.5, 0},   {-1.5, -2}, {-2.5, -2},        {2.4999, 2},
                                                        {2.5001, 3}, {7, 7},     {1e15 + 0.5, 1e15}};
    // A rounding that relied on the current mode would pass under FE_TONEAREST and fail under the
    // other three.
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        for (const auto& [x, attendu] : cas) EXPECT_EQ(arrondi_demi_pair(x), attendu) << x << " mode " << mode;
    }
    // The mode belongs to the thread and outlives the test, so it is put back for the tests that
    // follow.
    std::fesetround(FE_TONEAREST);
}
