#pragma once
// Training the wedding model on weddings sorted by hand: each wedding is a sorted folder with
// the analysis rows of its clips (FICHIER_ANALYSE); a clip's class is the name of the folder
// it lies in directly below the wedding's root, read through `canonique`.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "derush/ligne.h"
#include "ostravel/apprentissage/modele.h"
#include "regression_logistique.h"

namespace vireline::outils {

// The analysis rows of a sorted wedding, as JSON (an array of rows with the row's own keys).
inline constexpr const char* FICHIER_ANALYSE = "Ostravel_analyse.json";

struct MariageTrie {
    std::filesystem::path racine;
    std::vector<derush::LigneAnalyse> lignes;  // paths under `racine`
};

// Reads racine/FICHIER_ANALYSE. Raises (French) when it is missing or unreadable.
MariageTrie lire_mariage_trie(const std::filesystem::path& racine);
void ecrire_mariage_trie(const MariageTrie& mariage);

// The class of a clip from the folder directly below the root holding it; nothing when that
// folder is not a sequence the model predicts (rushes, second camera, drone, a mix).
std::optional<std::string> classe_du_chemin(const std::filesystem::path& racine, const std::filesystem::path& clip);

// The rows the model can see (analysed, with content) as the model's descriptions.
std::vector<ostravel::apprentissage::Description> descriptions(
    const MariageTrie& mariage, std::vector<const derush::LigneAnalyse*>* lignes = nullptr);

// The `taille` labels met in most clips (ties by name), in name order.
std::vector<std::string> choisir_vocabulaire(const std::vector<MariageTrie>& mariages, size_t taille);

struct Exemples {
    std::vector<std::vector<double>> vecteurs;
    std::vector<std::string> classes;
};

// One example per labelled ground clip; the descriptions use every visible clip of the
// wedding, so that neighbours are those the application will see.
Exemples exemples(const MariageTrie& mariage, const std::vector<std::string>& vocabulaire);

ostravel::apprentissage::Modele entrainer(const std::vector<MariageTrie>& mariages, size_t taille_vocabulaire,
                                          const ReglagesRegression& reglages = {});

// Share of the labelled ground clips the model puts in their class (raw model, no rules).
double exactitude(const ostravel::apprentissage::Modele& modele, const std::vector<MariageTrie>& mariages);

}  // namespace vireline::outils
