#pragma once
// `vireline --decouper CLIP [--broll] [--parole]`: trims one clip and prints the kept pieces and
// the offcuts with their reasons, one per line.

#include <iosfwd>
#include <string>
#include <vector>

namespace vireline::app {

// `args` are the arguments after the option. Returns the exit status (0, 1 on failure, 2 on
// a usage error).
int commande_decouper(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vireline::app
