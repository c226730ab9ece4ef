#include "app/commandes.h"

namespace vireline::app {

const std::vector<EntreeCommande>& entrees_commande() {
    static const std::vector<EntreeCommande> entrees = {
        // {"--option", "description", function},
    };
    return entrees;
}

}  // namespace vireline::app
