#pragma once
// The translator this build uses for a pair: the OPUS-MT neural models need CTranslate2, which
// this build does not have, so Apertium translates.

#include <memory>
#include <string>

#include "ostravel/traduction/traducteur.h"

namespace vireline::ostravel::traduction {

// Raises std::runtime_error (French) when no engine can translate the pair here.
std::unique_ptr<Traducteur> traducteur_par_defaut(const std::string& source, const std::string& cible);

}  // namespace vireline::ostravel::traduction
