#include <gtest/gtest.h>

#include "ostravel/montage/ralenti.h"

namespace vireline::ostravel::montage {
namespace {

// The one rate that slows a B-roll, for Resolve and Premiere alike: 50 fps give or take the
// rounding of a measured rate, not 48, not 59.94.
TEST(Ralenti, OnlyClipsAtFiftyFramesASecondAreSlowed) {
    struct Cas {
        double fps;
        bool ralenti;
    };
    for (const Cas& c : {Cas{50.0, true}, Cas{50.05, true}, Cas{49.95, true}, Cas{50.2, false}, Cas{48.0, false},
                         Cas{59.94, false}, Cas{25.0, false}, Cas{100.0, false}, Cas{0.0, false}}) {
        EXPECT_EQ(cadence_a_ralentir(c.fps), c.ralenti) << c.fps;
    }
}

}  // namespace
}  // namespace vireline::ostravel::montage
