// Trains the wedding sequence model (data/modele_mariage.json) on weddings sorted by hand,
// and/or on synthetic weddings drawn from the priors of docs/modele_mariage.md.
//
//   entrainer_modele_mariage --sortie data/modele_mariage.json [--analyser] MARIAGE_TRIE...
//   entrainer_modele_mariage --sortie data/modele_mariage.json --synthetiques 120
//   entrainer_modele_mariage --ecrire-synthetiques /tmp/mariages --synthetiques 3
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "derush/analyse.h"
#include "derush/arrangement.h"
#include "derush/rapport.h"
#include "derush/scan.h"
#include "derush/travailleur.h"
#include "entrainement.h"
#include "mariages_synthetiques.h"
#include "ostravel/fondation/ecriture_atomique.h"

namespace fs = std::filesystem;
using namespace vireline;

namespace {

// Reads the stored analysis when there is one, and analyses the videos only when it is absent and
// --analyser was given. Without that option a missing analysis is left to lire_mariage_trie, so a
// long analysis never starts unasked.
outils::MariageTrie charger_ou_analyser(const fs::path& racine, bool analyser) {
    if (fs::exists(racine / outils::FICHIER_ANALYSE) || !analyser) return outils::lire_mariage_trie(racine);
    std::cout << "Analyse de " << racine.string() << "…" << std::endl;
    std::vector<std::string> files;
    for (const auto& v : derush::find_video_files_recursive(racine)) files.push_back(v.string());
    outils::MariageTrie m{racine, derush::analyze_all(files, 4)};
    // Only a warning: a wedding without labels is still stored and still returned for training.
    if (!derush::contenu_disponible(m.lignes)) {
        std::cerr << "  attention : aucun clip de " << racine.string()
                  << " n'a d'étiquettes (la lecture du contenu n'est pas disponible ici)." << std::endl;
    }
    // Stored before training begins, so the result of the analysis is kept even if a later step
    // throws.
    outils::ecrire_mariage_trie(m);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the option parsing: when the process was started as a worker, this
    // returns a status and main ends there, so the worker's arguments never reach CLI11.
    if (auto status = derush::travailleur_si_demande(argc, argv)) return *status;
    ::signal(SIGPIPE, SIG_IGN);

    CLI::App app("Entraîne le modèle de séquences de mariage sur des mariages triés à la main.");
    std::string sortie, ecrire_synthetiques;
    std::vector<std::string> dossiers;
    int synthetiques = 0, controle = 20, vocabulaire = 36;
    // A fixed default, so runs without --graine all start the draw from the same seed.
    unsigned graine = 20240601;
    bool analyser = false;
    outils::ReglagesRegression reglages;
    app.add_option("mariages", dossiers,
                   "Dossiers de mariages triés à la main (avec " + std::string(outils::FICHIER_ANALYSE) + ")");
    app.add_option("--sortie", sortie, "Fichier du modèle à écrire");
    app.add_option("--synthetiques", synthetiques, "Nombre de mariages synthétiques à ajouter");
    app.add_option("--graine", graine, "Graine du tirage des mariages synthétiques");
    app.add_option("--controle", controle, "Mariages synthétiques de contrôle (exactitude hors entraînement)");
    app.add_option("--vocabulaire", vocabulaire, "Nombre d'étiquettes retenues comme caractéristiques");
    app.add_option("--iterations", reglages.iterations, "Itérations de la descente de gradient");
    app.add_option("--l2", reglages.l2, "Pénalité L2");
    app.add_option("--ecrire-synthetiques", ecrire_synthetiques,
                   "Écrire les mariages synthétiques dans ce dossier au lieu d'entraîner");
    app.add_flag("--analyser", analyser, "Analyser les mariages qui n'ont pas encore leur fichier d'analyse");
    CLI11_PARSE(app, argc, argv);

    try {
        // This mode only writes the synthetic weddings and returns: the wedding folders given are
        // not read and no model is trained. It needs --synthetiques, whose default of 0 asks for
        // no wedding.
        if (!ecrire_synthetiques.empty()) {
            for (const auto& m : outils::mariages_synthetiques(synthetiques, graine, ecrire_synthetiques)) {
                outils::ecrire_mariage_trie(m);
                std::cout << m.racine.string() << " : " << m.lignes.size() << " clips" << std::endl;
            }
            return 0;
        }
        // Checked here rather than made a required option, because the mode above works without
        // --sortie.
        if (sortie.empty()) {
            std::cerr << "Indique le fichier du modèle à écrire (--sortie)." << std::endl;
            return 2;
        }
        std::vector<outils::MariageTrie> mariages;
        for (const auto& d : dossiers) mariages.push_back(charger_ou_analyser(d, analyser));
        if (synthetiques > 0) {
            // These weddings are added to the sorted ones in memory; unlike in the writing mode,
            // main does not pass them to ecrire_mariage_trie.
            auto synth = outils::mariages_synthetiques(synthetiques, graine, "synthetique");
            mariages.insert(mariages.end(), synth.begin(), synth.end());
        }
        std::cout << mariages.size() << " mariage(s), vocabulaire de " << vocabulaire << " étiquettes, "
                  << reglages.iterations << " itérations…" << std::endl;
        // The cast expects --vocabulaire to be zero or more, since a negative int would become a
        // huge size_t.
        const auto modele = outils::entrainer(mariages, static_cast<size_t>(vocabulaire), reglages);
        std::cout << "Exactitude sur l'entraînement : " << outils::exactitude(modele, mariages) << std::endl;
        if (controle > 0) {
            // The next seed keeps the control draw apart from the training draw: with the default,
            // training uses 20240601 and control 20240602. Reusing the same seed would judge the
            // model on weddings like those it has learnt. The control runs even when training used
            // sorted weddings only; --controle 0 skips it.
            const auto held_out = outils::mariages_synthetiques(controle, graine + 1, "controle");
            std::cout << "Exactitude sur " << controle
                      << " mariages synthétiques de contrôle : " << outils::exactitude(modele, held_out) << std::endl;
        }
        ostravel::fondation::ecrire_atomiquement(sortie, modele.vers_json().dump() + "\n");
        // Read back through the application's own loader: what is shipped must load.
        ostravel::apprentissage::Modele::charger(sortie);
        // Reached only once the written file has loaded; if loading throws, the catch below
        // returns 1 and the file stays on disk. The counts come from the model in memory.
        std::cout << "Modèle écrit : " << sortie << " (" << modele.classes.size() << " classes, "
                  << modele.moyennes.size() << " caractéristiques)" << std::endl;
        return 0;
    } catch (const std::exception& e) {
        // Failures of reading, analysis, training, writing and loading back all end here if they
        // derive from std::exception.
        std::cerr << "Erreur : " << e.what() << std::endl;
        return 1;
    }
}
