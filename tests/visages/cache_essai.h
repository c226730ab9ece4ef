#pragma once
// The model cache of this test binary: a temporary support folder (XDG_DATA_HOME) whose
// "modeles" folder is seeded with the stand-in models of ../shared/models, the stand-in set
// selected, and a download address on which nothing answers, so that no test reaches out.
// Children (vireline, analysis workers) inherit these settings.

#include <filesystem>

namespace vireline::test {

// The seeded cache folder.
std::filesystem::path cache_modeles_essai();
// A face photo or clip of ../shared/realdata/faces.
std::filesystem::path visage_reel(const std::string& nom);

}  // namespace vireline::test
