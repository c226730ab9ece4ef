#pragma once
// What the window's analysis needs from the repair of interrupted recordings: repair every
// one of them in the folder before the analysis, one result record per file (at least "ok").

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vireline::app {

// (k from 0, n, file name), before each file.
using ProgressionReparation = std::function<void(size_t, size_t, const std::string&)>;
using Reparateur = std::function<std::vector<nlohmann::json>(const std::filesystem::path& root,
                                                             const ProgressionReparation& progress)>;

// Repairs every interrupted recording of the folder (a failed one is a record with "ok" false,
// not an exception); an empty list when there is none.
std::vector<nlohmann::json> reparer_avant_analyse(const std::filesystem::path& root,
                                                  const ProgressionReparation& progress);

}  // namespace vireline::app
