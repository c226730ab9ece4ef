#include "app/demarrage.h"

#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/commandes.h"
#include "app/diagnostic.h"
#include "app/journal.h"
#include "app/ressources.h"
#include "derush/ligne_commande.h"
#include "derush/travailleur.h"

namespace vireline::app {

namespace {

int mode_sans_argument() {
    // The window comes with its own module; until then the sorter's usage is shown.
    std::cout << derush::usage_trieur();
    return 0;
}

int mode_fenetre(const std::vector<std::string>&) {
    std::cerr << "La fenêtre n'est pas disponible dans cette version : utilise le trieur en ligne de commande."
              << std::endl;
    return 1;
}

}  // namespace

int demarrer(int argc, char** argv) {
    if (auto status = derush::travailleur_si_demande(argc, argv)) return *status;
    ::signal(SIGPIPE, SIG_IGN);

    ouvrir_journal(_log_path());
    brancher_outils_embarques(_bundle_dir());

    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return mode_sans_argument();
    const std::string& first = args.front();
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (first == "--diagnostic") return diagnostic(rest, std::cout);
    if (first == "--fenetre") return mode_fenetre(rest);
    for (const auto& entree : entrees_commande()) {
        if (first == entree.option) {
            try {
                return entree.executer(rest);
            } catch (const std::exception& e) {
                std::cerr << "Erreur : " << e.what() << std::endl;
                return 1;
            }
        }
    }
    return derush::main_trieur(args, std::cout, std::cerr);
}

}  // namespace vireline::app
