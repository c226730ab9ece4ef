#pragma once
// Model caches for the tests: the support folder's "modeles" folder, empty or seeded with the
// stand-in models of ../shared/models, with a download address on which nothing answers, so
// that no test reaches out and a missing model fails at once.

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace vireline::test {

// The model cache of the support folder whose root is `xdg` (what XDG_DATA_HOME names).
std::filesystem::path cache_modeles_sous(const std::filesystem::path& xdg);

// Links the stand-in models of ../shared/models into `cache` (made when missing).
void semer_modeles_substituts(const std::filesystem::path& cache);

// The environment that points a process at the support folder `xdg`, the stand-in set and the
// silent download address.
std::map<std::string, std::string> environnement_modeles(const std::filesystem::path& xdg);

// The same, set in this process (and so inherited by its children).
void installer_environnement_modeles(const std::filesystem::path& xdg);

// A test environment giving the whole test binary (and its children) a fresh support folder
// with these settings, its model cache seeded or left empty. Register it with
// ::testing::AddGlobalTestEnvironment.
::testing::Environment* environnement_modeles_essai(bool semer);

}  // namespace vireline::test
