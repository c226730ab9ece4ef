#pragma once
// The folder holding the application's resources (ui/, data/, bin/), shared by the shell and
// the modules that read the files the application carries.

#include <filesystem>
#include <optional>

namespace vireline::ostravel::fondation {

// VIRELINE_RESSOURCES when set; else the folder found beside the running executable
// (dossier_ressources_de); else the source tree the program was built from.
std::filesystem::path dossier_ressources();

// The resources folder of the executable at `executable`: the first of its folder (a bundle),
// its ../share/vireline (the Debian package: /usr/bin and /usr/share/vireline) and
// ../Resources (macOS) that holds ui/index.html; else `repli` (a build tree, whose executable
// runs on the source tree's data).
std::filesystem::path dossier_ressources_de(const std::filesystem::path& executable,
                                            const std::filesystem::path& repli);

// `relatif` inside the resources folder when it is a regular file there.
std::optional<std::filesystem::path> ressource(const std::filesystem::path& relatif);

}  // namespace vireline::ostravel::fondation
