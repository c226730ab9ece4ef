#pragma once
// `vireline --montage-musical DOSSIER MUSIQUE [--bpm N] [--temps-par-plan N]`: the rushes of a
// folder cut to the beat of a music on a new DaVinci Resolve timeline. Progress on the error
// output, the result record as one JSON document on the standard output.

#include <iosfwd>
#include <string>
#include <vector>

namespace vireline::app {

// `args` are the arguments after --montage-musical. Returns 0 on success, 1 when the montage
// fails (the record says why), 2 on a usage error.
int commande_montage_musical(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vireline::app
