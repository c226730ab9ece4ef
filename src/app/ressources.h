#pragma once
// The folder holding the application's resources (ui/, data/, bin/).

#include <filesystem>

namespace vireline::app {

// The resources folder (see ostravel::fondation::dossier_ressources).
std::filesystem::path _bundle_dir();

// Points the tool search at the ffmpeg and ffprobe carried in bundle/bin, unless the
// variables are already set; prints one line per carried tool.
void brancher_outils_embarques(const std::filesystem::path& bundle);

}  // namespace vireline::app
