#pragma once
// Command-line entries beside the sorter (--reparer, --tempo, ...). Each feature that offers
// one adds a line to the table in commandes.cpp; the start-up dispatches on the first argument
// and `vireline --help` lists every line.

#include <functional>
#include <string>
#include <vector>

#include "derush/ligne_commande.h"

namespace vireline::app {

struct EntreeCommande {
    std::string option;  // the first argument that selects it, e.g. "--tempo"
    // One line for the help: "ARGUMENTS : what it does" (the arguments part may be absent).
    std::string description;
    // Receives the arguments after the option; returns the exit status.
    std::function<int(const std::vector<std::string>&)> executer;
};

const std::vector<EntreeCommande>& entrees_commande();

// The table as the help lists it: the description cut at its first " : " into arguments and text.
std::vector<derush::ModeAide> modes_aide();

}  // namespace vireline::app
