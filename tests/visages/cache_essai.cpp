/*
 * Registers a seeded model cache for the whole test binary and builds the paths to it and to the
 * face recordings.
 */
#include "cache_essai.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/modeles_essai.h"
#include "support/temp_dir.h"

namespace vireline::test {

namespace fs = std::filesystem;

namespace {

// Registered during static initialisation, so it is in place before RUN_ALL_TESTS.
[[maybe_unused]] ::testing::Environment* const cache =
    ::testing::AddGlobalTestEnvironment(environnement_modeles_essai(true));

}  // namespace

fs::path cache_modeles_essai() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    return cache_modeles_sous(xdg ? xdg : "");
}

fs::path visage_reel(const std::string& nom) { return shared_dir() / "realdata" / "faces" / nom; }

}  // namespace vireline::test
