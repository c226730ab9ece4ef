// Trains the conference model (data/modele_conference.json) on conferences sorted by hand, and
// judges a model on conferences it has not seen.
//
//   entrainer_modele_conference --sortie data/modele_conference.json CONFERENCE_TRIEE...
//   entrainer_modele_conference --evaluer data/modele_conference.json CONFERENCE...
//   entrainer_modele_conference --croisee CONFERENCE CONFERENCE...
//   entrainer_modele_conference --exporter DOSSIER CONFERENCE...
//
// A CONFERENCE is a sorted folder or a measured conference written by --exporter (.json).
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "entrainement_conference.h"
#include "ostravel/fondation/ecriture_atomique.h"

namespace fs = std::filesystem;
using namespace vireline;

// The modes can be combined: they run in the fixed order export, evaluate, cross-validate, train,
// all on the same list of conferences, which is measured once. Returns 2 when no mode is given, 1
// when an exception is caught and 0 on success; CLI11_PARSE returns its own code on a parsing
// error or a help request.
int main(int argc, char** argv) {
    CLI::App app{"Entraîne le modèle de conférence sur des conférences triées à la main, ou l'évalue."};
    std::string sortie;
    std::string evaluer;
    std::string exporter;
    bool croisee = false;
    std::vector<std::string> dossiers;
    std::size_t etiquettes = 8;
    outils::ReglagesRegression reglages;
    // Set before parsing, so it is the default that a given --l2 replaces.
    reglages.l2 = 1e-2;
    app.add_option("--sortie", sortie, "fichier du modèle à écrire (entraîné sur toutes les conférences)");
    app.add_option("--evaluer", evaluer, "modèle à juger sur les conférences (exactitude par classe, confusion)")
        ->check(CLI::ExistingFile);
    app.add_flag("--croisee", croisee, "juger chaque conférence avec un modèle entraîné sur les autres");
    app.add_option("--exporter", exporter, "dossier où écrire chaque conférence mesurée (.json)");
    app.add_option("--etiquettes", etiquettes, "étiquettes de scène retenues (les plus fréquentes)");
    app.add_option("--iterations", reglages.iterations, "itérations de la descente de gradient");
    app.add_option("--l2", reglages.l2, "pénalité L2");
    app.add_option("conferences", dossiers, "conférences triées à la main (dossiers) ou mesurées (.json)")
        ->required()
        ->check(CLI::ExistingPath);
    CLI11_PARSE(app, argc, argv);
    // Checked before the measuring loop, so a forgotten option is reported without measuring a
    // single conference.
    if (sortie.empty() && evaluer.empty() && exporter.empty() && !croisee) {
        std::cerr << "Erreur : rien à faire : donne --sortie, --evaluer, --croisee ou --exporter." << std::endl;
        return 2;
    }
    try {
        std::vector<outils::ConferenceTriee> conferences;
        for (const auto& d : dossiers) {
            std::cout << "Mesure de " << d << "…" << std::endl;
            conferences.push_back(outils::lire_conference(d, std::cout));
        }
        if (!exporter.empty()) {
            fs::create_directories(exporter);
            for (const auto& c : conferences) {
                // Only the last part of the path names the file, with .json added after it: a
                // racine of /tris/salon gives salon.json. Conferences exported together therefore
                // need different last names.
                const fs::path f = fs::path(exporter) / (c.racine.filename().string() + ".json");
                ostravel::fondation::ecrire_atomiquement(f, outils::conference_en_json(c).dump() + "\n");
                std::cout << "Conférence mesurée écrite : " << f.string() << std::endl;
            }
        }
        if (!evaluer.empty()) {
            const auto modele = ostravel::conference::lire_modele(evaluer);
            for (const auto& c : conferences) {
                std::cout << "Jugé sur " << c.racine.filename().string() << " :\n";
                // Each conference is passed as a list of one, so its confusion is printed
                // separately instead of being summed with the others.
                outils::ecrire_confusion(outils::confusion_conference(modele, {c}), std::cout);
            }
        }
        if (croisee) {
            // Uses the same label count and regression settings as the training below, so its
            // result tells how those settings do on conferences kept out of the training.
            const auto somme = outils::validation_croisee(conferences, etiquettes, reglages, std::cout);
            std::cout << "Chaque conférence écartée à son tour, total :\n";
            outils::ecrire_confusion(somme, std::cout);
        }
        if (!sortie.empty()) {
            // Trains on all the conferences given, including any that --croisee has just held out
            // in turn.
            const auto modele = outils::entrainer_conference(conferences, etiquettes, reglages);
            ostravel::fondation::ecrire_atomiquement(sortie,
                                                     ostravel::conference::modele_en_json(modele).dump(1) + "\n");
            // Read back with the application's own loader.
            const auto relu = ostravel::conference::lire_modele(sortie);
            // The label count comes from the model read back, not from the one in memory. A file
            // that cannot be loaded throws before this message, although it is already written.
            std::cout << "Modèle écrit : " << sortie << " (" << relu.etiquettes.size() << " étiquettes)" << std::endl;
            // Measured on the reloaded model, but on the very conferences it was trained on, so it
            // says little about new ones; --croisee is the figure for that.
            std::cout << "Exactitude sur l'entraînement : " << 100.0 * outils::exactitude_conference(relu, conferences)
                      << " %" << std::endl;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "Erreur : " << e.what() << std::endl;
        return 1;
    }
}
