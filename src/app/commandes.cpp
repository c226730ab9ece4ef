#include "app/commandes.h"

#include <iostream>

#include "app/reparer_commande.h"

namespace vireline::app {

const std::vector<EntreeCommande>& entrees_commande() {
    static const std::vector<EntreeCommande> entrees = {
        // {"--option", "description", function},
        {"--reparer", "CHEMIN [--reference SAIN.MOV] : répare un enregistrement interrompu (.mdt, .mvd) ou tous ceux d'un dossier",
         [](const std::vector<std::string>& args) { return commande_reparer(args, std::cout, std::cerr); }},
    };
    return entrees;
}

}  // namespace vireline::app
