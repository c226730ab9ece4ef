/*
 * Holds the table of command-line modes and derives the help from it. Start-up compares the first
 * argument with each option and runs the matching function on the remaining arguments, while
 * modes_aide reshapes the same entries for `--help`. One table therefore serves both uses, and a
 * new line is enough to add a mode. Functions that take their streams as parameters are wrapped in
 * lambdas that bind the standard ones.
 */
#include "app/commandes.h"

#include <iostream>

#include "app/commande_decouper.h"
#include "app/commande_montage_musical.h"
#include "app/commande_outil.h"
#include "app/commande_reparer.h"
#include "app/commande_synchro.h"
#include "app/commande_tempo.h"
#include "app/commande_transcrire.h"
#include "app/diagnostic.h"
#include "app/fenetre/modes.h"
#include "app/fenetre/navigateur.h"
#include "derush/ligne_commande.h"

namespace vireline::app {

// Start-up keeps a pointer to the entry it finds, so the entries must stay in place for the whole
// run; the constant static table ensures it. Its search does not stop at the first match, so if
// two entries shared an option the last would run.
const std::vector<EntreeCommande>& entrees_commande() {
    static const std::vector<EntreeCommande> entrees = {
        // {"--option", "ARGUMENTS : description", function},
        {"--fenetre", "[dossier] [--analyser] : la fenêtre de l'application, sur un dossier donné ou non",
         fenetre::mode_fenetre},
        {"--diagnostic",
         "[fichiers | resolve] : vérifie que chaque composant se charge, une ligne par composant ; « resolve » : ce "
         "que le DaVinci Resolve ouvert permet à chaque outil",
         [](const std::vector<std::string>& args) {
             // Only the first argument is compared, and the list is passed on with "resolve" still
             // at its head. Anything else is taken as arguments of the general diagnostic.
             if (!args.empty() && args.front() == "resolve") return diagnostic_resolve(args, std::cout);
             return diagnostic(args, std::cout);
         }},
        {"--decouper", "CLIP [--broll] [--parole] : parties gardées et chutes d'un plan, avec leurs raisons",
         [](const std::vector<std::string>& args) { return commande_decouper(args, std::cout, std::cerr); }},
        {"--reparer",
         "CHEMIN [--reference SAIN.MOV] : répare un enregistrement interrompu (.mdt, .mvd) ou tous ceux d'un dossier",
         [](const std::vector<std::string>& args) { return commande_reparer(args, std::cout, std::cerr); }},
        {"--tempo",
         "FICHIER [--min-bpm N] [--max-bpm N] [--bpm N] : tempo, premier temps de mesure et temps (s) d'un morceau",
         [](const std::vector<std::string>& args) { return commande_tempo(args, std::cout, std::cerr); }},
        {"--synchro",
         "REFERENCE FICHIER... : décalage de chaque fichier sur la référence, trouvé par le son, et sa confiance",
         [](const std::vector<std::string>& args) { return commande_synchro(args, std::cout, std::cerr); }},
        {"--transcrire",
         "FICHIER [--langue fr|en|auto] [--json] : phrases prononcées dans un fichier, avec leurs temps",
         [](const std::vector<std::string>& args) { return commande_transcrire(args, std::cout, std::cerr); }},
        {"--montage-musical",
         "DOSSIER MUSIQUE [--bpm N] [--temps-par-plan N] : les rushs du dossier coupés au beat de la musique, "
         "dans une nouvelle timeline de DaVinci Resolve",
         [](const std::vector<std::string>& args) { return commande_montage_musical(args, std::cout, std::cerr); }},
        {"--navigateur",
         "[dossier] [--analyser] [--sans-navigateur] : l'interface dans le navigateur, servie sur 127.0.0.1",
         fenetre::run_navigateur},
        {"--outil",
         "NOM [--dossier DOSSIER] [--choix-dossier D] [--choix-fichier F] [cle=valeur …] : une opération de la page, résultat en JSON (--outil --help)",
         executer_commande_outil},
    };
    return entrees;
}

std::vector<derush::ModeAide> modes_aide() {
    std::vector<derush::ModeAide> modes;
    for (const EntreeCommande& e : entrees_commande()) {
        // Only the first " : " separates. The description of --diagnostic holds a second one after
        // « resolve », which stays in the text.
        const std::size_t separation = e.description.find(" : ");
        if (separation == std::string::npos) {
            // Without a separator the whole description is text. This case needs its own branch,
            // since npos + 3 would wrap round to 2 and drop the first two characters.
            modes.push_back({e.option, "", e.description});
        } else {
            // The 3 skips the separator itself. For "CLIP [--broll] [--parole] : parties…" it is
            // found at 25, so the arguments are the first 25 characters and the text starts at 28.
            modes.push_back({e.option, e.description.substr(0, separation), e.description.substr(separation + 3)});
        }
    }
    return modes;
}

}  // namespace vireline::app
