#include "app/demarrage.h"

#include <signal.h>

#include <clocale>

#include <iostream>
#include <string>
#include <vector>

#include "app/commandes.h"
#include "app/fenetre/modes.h"
#include "app/journal.h"
#include "app/ressources.h"
#include "derush/ligne_commande.h"
#include "derush/travailleur.h"

namespace vireline::app {

int demarrer(int argc, char** argv) {
    // The desktop's locale, as GTK would take it anyway when the window opens: every number
    // written for a machine goes through ostravel/fondation/nombres, which ignores it.
    std::setlocale(LC_ALL, "");
    if (auto status = derush::travailleur_si_demande(argc, argv)) return *status;
    ::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> args(argv + 1, argv + argc);
    const EntreeCommande* entree = nullptr;
    for (const auto& e : entrees_commande()) {
        if (!args.empty() && args.front() == e.option) entree = &e;
    }
    ouvrir_journal(_log_path());
    brancher_outils_embarques(_bundle_dir());

    if (args.empty()) return fenetre::mode_sans_argument();
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (entree) {
        try {
            return entree->executer(rest);
        } catch (const std::exception& e) {
            std::cerr << "Erreur : " << e.what() << std::endl;
            return 1;
        }
    }
    return derush::main_trieur(args, std::cout, std::cerr, modes_aide());
}

}  // namespace vireline::app
