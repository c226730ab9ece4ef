#pragma once
// `vireline --decouper CLIP [--broll] [--parole]`: trims one clip and prints the kept pieces and
// the offcuts with their reasons, one per line, in the order of the clip's time.

#include <iosfwd>
#include <string>
#include <vector>

#include "ostravel/coupe/morceau.h"

namespace vireline::app {

// The lines printed for `decoupe`: "Gardé : 2,00 → 4,50" and "Chute : … (raison)", by start time.
std::vector<std::string> lignes_decoupe(const ostravel::coupe::Decoupe& decoupe);

// `args` are the arguments after the option. Returns the exit status (0, 1 on failure, 2 on
// a usage error).
int commande_decouper(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vireline::app
