// The model cache of this test binary: an empty support folder and a download address on
// which nothing answers. The real image reader compiled in then cannot load, as on a machine
// that never fetched its models and has no network; the tests that need a reader install or
// script one. Children (analysis workers, vireline) inherit these settings.
#include <gtest/gtest.h>

#include "support/modeles_essai.h"

namespace vireline::test {
namespace {

[[maybe_unused]] ::testing::Environment* const modeles =
    ::testing::AddGlobalTestEnvironment(environnement_modeles_essai(false));

}  // namespace
}  // namespace vireline::test
