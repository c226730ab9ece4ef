#include "app/commandes.h"

#include <iostream>

#include "app/commande_synchro.h"
#include "app/commande_tempo.h"

namespace vireline::app {

const std::vector<EntreeCommande>& entrees_commande() {
    static const std::vector<EntreeCommande> entrees = {
        // {"--option", "description", function},
        {"--tempo", "--tempo FICHIER : tempo, premier temps de mesure et temps (en secondes) d'un morceau",
         [](const std::vector<std::string>& args) { return commande_tempo(args, std::cout, std::cerr); }},
        {"--synchro", "--synchro REFERENCE FICHIER... : décalage de chaque fichier sur la référence, par le son",
         [](const std::vector<std::string>& args) { return commande_synchro(args, std::cout, std::cerr); }},
    };
    return entrees;
}

}  // namespace vireline::app
