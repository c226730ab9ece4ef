#include "app/commandes.h"

#include <iostream>

#include "app/commande_decouper.h"
#include "app/commande_reparer.h"
#include "app/fenetre/navigateur.h"

namespace vireline::app {

const std::vector<EntreeCommande>& entrees_commande() {
    static const std::vector<EntreeCommande> entrees = {
        // {"--option", "description", function},
        {"--decouper", "CLIP [--broll] [--parole] : parties gardées et chutes d'un plan, avec leurs raisons",
         [](const std::vector<std::string>& args) { return commande_decouper(args, std::cout, std::cerr); }},
        {"--reparer", "CHEMIN [--reference SAIN.MOV] : répare un enregistrement interrompu (.mdt, .mvd) ou tous ceux d'un dossier",
         [](const std::vector<std::string>& args) { return commande_reparer(args, std::cout, std::cerr); }},
        {"--navigateur",
         "[dossier] [--analyser] [--sans-navigateur] : l'interface dans le navigateur, servie sur 127.0.0.1",
         fenetre::run_navigateur},
    };
    return entrees;
}

}  // namespace vireline::app
