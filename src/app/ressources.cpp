#include "app/ressources.h"

#include <cstdlib>
#include <iostream>

#include "ostravel/processus.h"

namespace vireline::app {

namespace fs = std::filesystem;

fs::path _bundle_dir() {
    if (const char* env = std::getenv("VIRELINE_RESSOURCES"); env && *env) return env;
    const fs::path exe_dir = ostravel::current_executable().parent_path();
    std::error_code ec;
    for (const fs::path& candidate : {exe_dir, exe_dir / ".." / "share" / "vireline"}) {
        if (fs::is_regular_file(candidate / "ui" / "index.html", ec)) return fs::weakly_canonical(candidate, ec);
    }
    return VIRELINE_SOURCE_DIR;
}

void brancher_outils_embarques(const fs::path& bundle) {
    for (const std::string name : {"ffmpeg", "ffprobe"}) {
        const fs::path carried = bundle / "bin" / name;
        std::error_code ec;
        if (!fs::is_regular_file(carried, ec)) continue;
        const std::string variable = name == "ffmpeg" ? "OSTRAVEL_FFMPEG" : "OSTRAVEL_FFPROBE";
        // An empty variable counts as unset, as it does for the tool search.
        const char* current = std::getenv(variable.c_str());
        if (!current || !*current) ::setenv(variable.c_str(), carried.c_str(), 1);
        std::cout << name << " embarqué : " << carried.string() << std::endl;
    }
}

}  // namespace vireline::app
