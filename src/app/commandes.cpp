#include "app/commandes.h"

#include "app/fenetre/navigateur.h"

namespace vireline::app {

const std::vector<EntreeCommande>& entrees_commande() {
    static const std::vector<EntreeCommande> entrees = {
        // {"--option", "description", function},
        {"--navigateur",
         "[dossier] [--analyser] [--sans-navigateur] : l'interface dans le navigateur, servie sur 127.0.0.1",
         fenetre::run_navigateur},
    };
    return entrees;
}

}  // namespace vireline::app
