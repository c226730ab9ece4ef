#pragma once
// The folders of the colour passes: Resolve's master LUT folder, and the working folder of a
// timeline where the project backups and the record of what the passes changed are kept.

#include <filesystem>
#include <string>

#include "ostravel/fondation/systeme.h"

namespace vireline::ostravel::couleur {

// Resolve's master LUT folder (the only one SetLUT resolves paths in): VIRELINE_RESOLVE_LUT_DIR
// when set (the simulator reads the same variable); else the system's.
std::filesystem::path dossier_lut_resolve(const fondation::Environnement& env);

// "{support}/colo/{project} - {timeline}", every \ / : * ? " < > | turned into "_"; created.
std::filesystem::path dossier_travail(const fondation::Environnement& env, const std::string& projet,
                                      const std::string& timeline);

}  // namespace vireline::ostravel::couleur
