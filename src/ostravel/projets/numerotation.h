#pragma once
// Sequence folder names: two digits, " - " and the sequence, counting only what was filmed,
// with the speaking sequences last.

#include <map>
#include <set>
#include <string>

#include "ostravel/projets/catalogue.h"

namespace vireline::ostravel::projets {

// Every sequence of `present` → its folder name. The type's sequences are numbered from 01
// without gaps, the speaking ones after the others; any other name keeps its own text.
std::map<std::string, std::string> numeroter(const TypeProjet& type, const std::set<std::string>& present);

// The folder name numbered on the type's full list ("03 - Mairie"), or `sequence` itself.
std::string dossier(const TypeProjet& type, const std::string& sequence);

}  // namespace vireline::ostravel::projets
