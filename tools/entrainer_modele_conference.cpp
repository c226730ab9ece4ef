// Trains the conference model (data/modele_conference.json) on conferences sorted by hand.
//
//   entrainer_modele_conference --sortie data/modele_conference.json CONFERENCE_TRIEE...
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "entrainement_conference.h"
#include "ostravel/fondation/ecriture_atomique.h"

namespace fs = std::filesystem;
using namespace vireline;

int main(int argc, char** argv) {
    CLI::App app{"Entraîne le modèle de conférence sur des conférences triées à la main."};
    std::string sortie;
    std::vector<std::string> dossiers;
    std::size_t etiquettes = 8;
    outils::ReglagesRegression reglages;
    reglages.l2 = 1e-2;
    app.add_option("--sortie", sortie, "fichier du modèle à écrire")->required();
    app.add_option("--etiquettes", etiquettes, "étiquettes de scène retenues (les plus fréquentes)");
    app.add_option("--iterations", reglages.iterations, "itérations de la descente de gradient");
    app.add_option("--l2", reglages.l2, "pénalité L2");
    app.add_option("conferences", dossiers, "conférences triées à la main")->required()->check(CLI::ExistingDirectory);
    CLI11_PARSE(app, argc, argv);
    try {
        std::vector<outils::ConferenceTriee> conferences;
        for (const auto& d : dossiers) {
            std::cout << "Mesure de " << d << "…" << std::endl;
            conferences.push_back(outils::lire_conference_triee(d, std::cout));
        }
        const auto modele = outils::entrainer_conference(conferences, etiquettes, reglages);
        ostravel::fondation::ecrire_atomiquement(sortie, ostravel::conference::modele_en_json(modele).dump(1) + "\n");
        // Read back with the application's own loader.
        const auto relu = ostravel::conference::lire_modele(sortie);
        std::cout << "Modèle écrit : " << sortie << " (" << relu.etiquettes.size() << " étiquettes)" << std::endl;
        std::cout << "Exactitude sur l'entraînement : " << 100.0 * outils::exactitude_conference(relu, conferences) << " %"
                  << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "Erreur : " << e.what() << std::endl;
        return 1;
    }
}
