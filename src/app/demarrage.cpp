#include "app/demarrage.h"

#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/commandes.h"
#include "app/diagnostic.h"
#include "app/fenetre/modes.h"
#include "app/journal.h"
#include "app/ressources.h"
#include "derush/ligne_commande.h"
#include "derush/travailleur.h"

namespace vireline::app {

int demarrer(int argc, char** argv) {
    if (auto status = derush::travailleur_si_demande(argc, argv)) return *status;
    ::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> args(argv + 1, argv + argc);
    const EntreeCommande* entree = nullptr;
    for (const auto& e : entrees_commande()) {
        if (!args.empty() && args.front() == e.option) entree = &e;
    }
    ouvrir_journal(_log_path(), entree && entree->document_sur_sortie);
    brancher_outils_embarques(_bundle_dir());

    if (args.empty()) return fenetre::mode_sans_argument();
    const std::string& first = args.front();
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (first == "--diagnostic") return diagnostic(rest, std::cout);
    if (first == "--fenetre") return fenetre::mode_fenetre(rest);
    if (first == "--help" || first == "-h") {
        std::cout << usage_complet();
        return 0;
    }
    if (entree) {
        try {
            return entree->executer(rest);
        } catch (const std::exception& e) {
            std::cerr << "Erreur : " << e.what() << std::endl;
            return 1;
        }
    }
    return derush::main_trieur(args, std::cout, std::cerr);
}

}  // namespace vireline::app
