#include "app/commandes.h"

#include <iostream>

#include "app/commande_decouper.h"
#include "app/commande_outil.h"
#include "app/commande_reparer.h"
#include "app/commande_synchro.h"
#include "app/commande_tempo.h"
#include "app/fenetre/navigateur.h"
#include "derush/ligne_commande.h"

namespace vireline::app {

const std::vector<EntreeCommande>& entrees_commande() {
    static const std::vector<EntreeCommande> entrees = {
        // {"--option", "description", function},
        {"--decouper", "CLIP [--broll] [--parole] : parties gardées et chutes d'un plan, avec leurs raisons",
         [](const std::vector<std::string>& args) { return commande_decouper(args, std::cout, std::cerr); }},
        {"--reparer", "CHEMIN [--reference SAIN.MOV] : répare un enregistrement interrompu (.mdt, .mvd) ou tous ceux d'un dossier",
         [](const std::vector<std::string>& args) { return commande_reparer(args, std::cout, std::cerr); }},
        {"--tempo", "FICHIER [--min-bpm N] [--max-bpm N] [--bpm N] : tempo, premier temps de mesure et temps (s) d'un morceau",
         [](const std::vector<std::string>& args) { return commande_tempo(args, std::cout, std::cerr); }},
        {"--synchro", "REFERENCE FICHIER... : décalage de chaque fichier sur la référence, trouvé par le son, et sa confiance",
         [](const std::vector<std::string>& args) { return commande_synchro(args, std::cout, std::cerr); }},
        {"--navigateur",
         "[dossier] [--analyser] [--sans-navigateur] : l'interface dans le navigateur, servie sur 127.0.0.1",
         fenetre::run_navigateur},
        {"--outil", "NOM [--dossier DOSSIER] [cle=valeur …] : une opération de la page, résultat en JSON (--outil --help)",
         executer_commande_outil, true},
    };
    return entrees;
}

std::string usage_complet() {
    std::string texte = derush::usage_trieur();
    texte += "\nAutres modes :\n";
    texte += "  --diagnostic [fichiers] : vérifie les composants et les outils\n";
    texte += "  --fenetre [dossier] [--analyser] : l'interface dans sa fenêtre\n";
    for (const auto& entree : entrees_commande()) texte += "  " + entree.option + " " + entree.description + "\n";
    return texte;
}

}  // namespace vireline::app
