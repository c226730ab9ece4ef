#pragma once
// The page operation `monter` when the editor chose Premiere: the page's arguments turned into
// the export's options.

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace vireline::app {

// Arguments read: `couper` (default off), `calques` (default on), `cadence` (0: choose),
// `projet` (empty: the folder's name). Gives the export's summary.
nlohmann::json monter_pour_premiere(const std::filesystem::path& racine, const nlohmann::json& arguments,
                                    const std::function<void(int, int, const std::string&)>& progression);

}  // namespace vireline::app
