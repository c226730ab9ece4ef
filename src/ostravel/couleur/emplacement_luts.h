#pragma once
// Where the application's own conversion LUTs ("Vireline {key}.cube") are.

#include <filesystem>

#include "ostravel/fondation/systeme.h"

namespace vireline::ostravel::couleur {

inline constexpr const char* VARIABLE_LUTS = "VIRELINE_LUTS";

// VIRELINE_LUTS when set; else "data/luts" in the resources folder when it holds them (an
// installed application); else the folder the build generated them into.
std::filesystem::path dossier_luts(const fondation::Environnement& env);

}  // namespace vireline::ostravel::couleur
