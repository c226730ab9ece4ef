#pragma once
// `vireline --tempo FICHIER [--min-bpm N] [--max-bpm N] [--bpm N]`: the tempo, the bar phase and
// the beat times of a piece of music, for editors and to check the beat engine from outside.

#include <iosfwd>
#include <string>
#include <vector>

namespace vireline::app {

// `args` are the arguments after --tempo. Returns 0, 1 when the file cannot be read, 2 on a
// usage error.
int commande_tempo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vireline::app
