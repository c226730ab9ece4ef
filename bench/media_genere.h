#pragma once
// Benchmark media made with ffmpeg once and kept between runs: written to "name.part.ext", renamed
// when whole, so an interrupted run never leaves a truncated file under the final name.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/fondation/ffmpeg.h"

namespace vireline::bench {

// Makes `sortie` with ffmpeg's `arguments` (inputs and options; the output name is added) unless
// it exists. Nothing when the file is there; ffmpeg's error text when it failed.
inline std::optional<std::string> generer_media(const std::vector<std::string>& arguments,
                                                const std::filesystem::path& sortie) {
    namespace fs = std::filesystem;
    if (fs::exists(sortie)) return std::nullopt;
    if (sortie.has_parent_path()) fs::create_directories(sortie.parent_path());
    fs::path partiel = sortie;
    partiel += ".part" + sortie.extension().string();
    std::vector<std::string> commande = {ostravel::fondation::find_tool("ffmpeg"), "-y", "-hide_banner", "-loglevel",
                                         "error"};
    commande.insert(commande.end(), arguments.begin(), arguments.end());
    commande.push_back(partiel.string());
    const auto r = ostravel::fondation::run(commande);
    if (r.returncode != 0) {
        fs::remove(partiel);
        return r.stderr_text;
    }
    fs::rename(partiel, sortie);
    return std::nullopt;
}

}  // namespace vireline::bench
