#pragma once
// The hidden worker mode of the executable. The analysis pool starts the running executable
// with WORKER_FLAG and the parent's process id; the worker reads clips on its standard input
// and answers one JSON row per line on its standard output.
//
// Protocol, parent to worker: "{index} {byte length}\n" followed by the path's bytes.
// Worker to parent: one line of JSON per clip, the row plus "index". End of input ends it.

#include <optional>

namespace vireline::derush {

inline constexpr const char* DRAPEAU_TRAVAILLEUR = "--travailleur-analyse";

// Runs the worker when argv asks for it and returns its exit status; otherwise nothing.
std::optional<int> travailleur_si_demande(int argc, char** argv);

}  // namespace vireline::derush
