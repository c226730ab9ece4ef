#pragma once
// The diagnostic's check of the link to DaVinci Resolve: python3, the bridge's script and the
// scripting module. Resolve itself need not run.

#include "ostravel/fondation/systeme.h"

namespace vireline::ostravel::resolve {

// Raises std::runtime_error with a French sentence saying what is missing.
void verifier_lien_resolve(const fondation::Environnement& env);

}  // namespace vireline::ostravel::resolve
