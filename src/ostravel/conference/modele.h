#pragma once
// The model that tells stage, seated audience, standing audience and B-roll apart: a linear
// classifier on standardised shot features, read from "modele_conference.json" (shipped beside
// the application's code; tools/entrainer_modele_conference writes it from hand-sorted
// conferences). A missing feature (no sound, no posture reader) takes the training median.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vireline::ostravel::conference {

// What a model was trained on, as the trainer writes it under "entrainement" (absent from
// files written before it did).
struct Provenance {
    std::vector<std::string> conferences;  // the sorted folders' names
    int plans = 0;
    std::string date;  // YYYY-MM-DD
};

struct ModeleConference {
    std::vector<std::string> etiquettes;    // scene labels used as features, in order
    std::vector<double> medianes;           // 13 + L: replace missing features
    std::vector<double> moyenne;            // 2 × (13 + L)
    std::vector<double> ecart;              // 2 × (13 + L), none zero
    std::vector<std::vector<double>> coef;  // one row of 2 × (13 + L) per class
    std::vector<double> biais;
    std::vector<std::string> classes;  // "scene" and the three audience folders
    std::optional<Provenance> provenance;

    std::size_t largeur() const { return 13 + etiquettes.size(); }
};

// The shipped file.
std::filesystem::path chemin_modele_conference();

// Reads and checks a model (sizes, non-zero deviations, the four classes). Raises (French).
ModeleConference lire_modele(const std::filesystem::path& fichier);
ModeleConference modele_de_json(const nlohmann::json& j);
nlohmann::json modele_en_json(const ModeleConference& m);

// The class of each row (2 × (13 + L) values, NaN for a missing one).
std::vector<std::string> predire(const ModeleConference& m, const std::vector<std::vector<double>>& lignes);

}  // namespace vireline::ostravel::conference
