#include "app/commandes.h"

#include <iostream>

#include "app/commande_decouper.h"

namespace vireline::app {

const std::vector<EntreeCommande>& entrees_commande() {
    static const std::vector<EntreeCommande> entrees = {
        // {"--option", "description", function},
        {"--decouper", "CLIP [--broll] [--parole] : parties gardées et chutes d'un plan, avec leurs raisons",
         [](const std::vector<std::string>& args) { return commande_decouper(args, std::cout, std::cerr); }},
    };
    return entrees;
}

}  // namespace vireline::app
