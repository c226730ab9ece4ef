#include "ostravel/fondation/ressources.h"

#include <cstdlib>

#include "ostravel/fondation/processus.h"

namespace vireline::ostravel::fondation {

namespace fs = std::filesystem;

fs::path dossier_ressources() {
    if (const char* env = std::getenv("VIRELINE_RESSOURCES"); env && *env) return env;
    return dossier_ressources_de(current_executable(), VIRELINE_SOURCE_DIR);
}

fs::path dossier_ressources_de(const fs::path& executable, const fs::path& repli) {
    if (executable.empty()) return repli;
    const fs::path dir = executable.parent_path();
    std::error_code ec;
    // Only a folder holding the page counts: a build folder holds a data/ of its own (the
    // generated LUTs) without the shipped models, the page or the Resolve bridge.
    for (const fs::path& candidate : {dir, dir / ".." / "share" / "vireline", dir / ".." / "Resources"}) {
        if (fs::is_regular_file(candidate / "ui" / "index.html", ec)) return fs::weakly_canonical(candidate, ec);
    }
    return repli;
}

std::optional<fs::path> ressource(const fs::path& relatif) {
    const fs::path chemin = dossier_ressources() / relatif;
    std::error_code ec;
    if (fs::is_regular_file(chemin, ec)) return fs::weakly_canonical(chemin, ec);
    return std::nullopt;
}

}  // namespace vireline::ostravel::fondation
