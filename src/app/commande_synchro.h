#pragma once
// `vireline --synchro REFERENCE FICHIER...`: where each file sits on the reference's time line,
// found by sound, with the confidence of each match.

#include <iosfwd>
#include <string>
#include <vector>

namespace vireline::app {

// `args` are the arguments after --synchro. Returns 0, 1 when a file cannot be read, 2 on a
// usage error. A match below the trust threshold is flagged on its line, not an error.
int commande_synchro(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vireline::app
