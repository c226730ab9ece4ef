#pragma once
// Command-line entries beside the sorter (--reparer, --tempo, ...). Each feature that offers
// one adds a line to the table in commandes.cpp; the start-up dispatches on the first argument.

#include <functional>
#include <string>
#include <vector>

namespace vireline::app {

struct EntreeCommande {
    std::string option;       // the first argument that selects it, e.g. "--tempo"
    std::string description;  // one line for the usage text
    // Receives the arguments after the option; returns the exit status.
    std::function<int(const std::vector<std::string>&)> executer;
    // Its standard output carries one document for a machine: the start-up lines go to the
    // error output.
    bool document_sur_sortie = false;
};

// The usage text of `vireline --help`: the sorter's options, then the other modes and the
// entries of the table.
std::string usage_complet();

const std::vector<EntreeCommande>& entrees_commande();

}  // namespace vireline::app
