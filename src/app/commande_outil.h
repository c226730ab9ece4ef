#pragma once
// `vireline --outil NOM [--dossier DOSSIER] [--choix-dossier D] [--choix-fichier F] [cle=valeur …]`:
// one page operation of the Api run from the shell as the page runs it; the two --choix options
// answer the native choosers the operation opens (cancelled without them). Progress callbacks go to the error output as
// they come, the result goes to `document` as one JSON document. Exit status 0 when the record says "ok" (or the
// operation gives no record), 1 when it does not, 2 for a wrong command line.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/api.h"

namespace vireline::app {

// The value of `cle=texte` for an argument whose default is `defaut`: true/false, whole and
// real numbers (read the same whatever the locale), texts, comma-separated lists, and JSON
// for lists and objects ("[…]", "{…}"). With a null default the kind is guessed from the
// text. Raises std::invalid_argument with a French sentence when the text does not fit, and
// fondation::JsonRefuse for JSON beyond the limits of limites_entrees.h.
nlohmann::json valeur_argument(const std::string& cle, const std::string& texte, const nlohmann::json& defaut);

// The usage text: the command, then every operation with its arguments and defaults.
std::string usage_outil();

// Runs the command; `options` configures the Api (tests), the journal and dialogues of the
// shell otherwise.
int commande_outil(const std::vector<std::string>& args, std::ostream& document, std::ostream& err,
                   OptionsApi options = {});

// The entry of the command line: the standard output carries only the document (whatever
// else the run prints goes to the error output).
int executer_commande_outil(const std::vector<std::string>& args);

}  // namespace vireline::app
