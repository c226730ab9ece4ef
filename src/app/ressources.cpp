/*
 * Locates the resources folder and points the tool search at the ffmpeg and ffprobe found there,
 * through environment variables of this process.
 */
#include "app/ressources.h"

#include <cstdlib>
#include <iostream>

#include "ostravel/fondation/ressources.h"

namespace vireline::app {

namespace fs = std::filesystem;

fs::path _bundle_dir() { return ostravel::fondation::dossier_ressources(); }

void brancher_outils_embarques(const fs::path& bundle) {
    for (const std::string name : {"ffmpeg", "ffprobe"}) {
        const fs::path carried = bundle / "bin" / name;
        std::error_code ec;
        // The error code form does not throw, so a bundle without the tool is skipped silently.
        if (!fs::is_regular_file(carried, ec)) continue;
        const std::string variable = name == "ffmpeg" ? "OSTRAVEL_FFMPEG" : "OSTRAVEL_FFPROBE";
        // An empty variable counts as unset, as it does for the tool search.
        const char* current = std::getenv(variable.c_str());
        // The overwrite flag matters for a variable that exists but is empty.
        if (!current || !*current) ::setenv(variable.c_str(), carried.c_str(), 1);
        std::cerr << name << " embarqué : " << carried.string() << std::endl;
    }
}

}  // namespace vireline::app
