/*
 * Picks the folder of the conversion LUTs from three candidates, tried in a fixed order.
 */
#include "ostravel/couleur/emplacement_luts.h"

#include "ostravel/fondation/ressources.h"

#ifndef VIRELINE_LUTS_DIR
#define VIRELINE_LUTS_DIR ""
#endif

namespace vireline::ostravel::couleur {

std::filesystem::path dossier_luts(const fondation::Environnement& env) {
    if (auto v = env.non_vide(VARIABLE_LUTS)) return *v;
    std::error_code ec;
    const auto installe = fondation::dossier_ressources() / "data" / "luts";
    // This one file stands for the whole set: without it the resources folder is passed over.
    if (std::filesystem::is_regular_file(installe / "Vireline vlog.cube", ec)) return installe;
    return VIRELINE_LUTS_DIR;
}

}  // namespace vireline::ostravel::couleur
