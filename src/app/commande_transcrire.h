#pragma once
// `vireline --transcrire FICHIER [--langue fr|en|auto] [--json]`: the sentences of a file's
// speech with their times, to read a rush and to check the recogniser from outside.

#include <iosfwd>
#include <string>
#include <vector>

#include "ostravel/parole/phrases.h"

namespace vireline::app {

// `args` are the arguments after --transcrire; `moteur` builds the engine on first need.
// Returns 0 (a file without sound included), 1 when the file or the recogniser fails, 2 on a
// usage error.
int commande_transcrire(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        const ostravel::parole::FabriqueMoteur& moteur);
// The same with the application's engine.
int commande_transcrire(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vireline::app
