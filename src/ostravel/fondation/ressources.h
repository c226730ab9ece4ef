#pragma once
// The folder holding the application's resources (ui/, data/, bin/), shared by the shell and
// the modules that read the files the application carries.

#include <filesystem>
#include <optional>

namespace vireline::ostravel::fondation {

// VIRELINE_RESSOURCES when set; else the first of the executable's folder, its
// ../share/vireline and ../Resources that holds ui/index.html; else the source tree the
// program was built from.
std::filesystem::path dossier_ressources();

// `relatif` inside the resources folder when it is a regular file there.
std::optional<std::filesystem::path> ressource(const std::filesystem::path& relatif);

}  // namespace vireline::ostravel::fondation
