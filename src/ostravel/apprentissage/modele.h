#pragma once
// The learned wedding sequence model: a multiclass logistic regression on standardised
// features, read from "modele_mariage.json" and applied with plain sums of products.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/apprentissage/description.h"

namespace vireline::ostravel::apprentissage {

// The classes a wedding model predicts.
const std::vector<std::string>& SEQUENCES();

struct Modele {
    std::vector<std::string> classes;        // K names, in the order of the weight rows
    std::vector<std::string> vocabulaire;    // n scene labels, in feature order
    std::vector<double> moyennes;            // 28 + 2n
    std::vector<double> ecarts;              // 28 + 2n, none zero
    std::vector<std::vector<double>> poids;  // K rows of 28 + 2n
    std::vector<double> biais;               // K

    // Reads and checks a model file. Raises std::runtime_error (French) when the file is
    // missing, is not JSON, lacks a key, or its sizes do not match its vocabulary.
    static Modele charger(const std::filesystem::path& fichier);
    // The same checks on a parsed document; `origine` names it in the messages.
    static Modele depuis_json(const nlohmann::json& document, const std::string& origine);
    nlohmann::json vers_json() const;

    // K probabilities (softmax of the scores, the highest score subtracted first).
    std::vector<double> probabilites(const std::vector<double>& vecteur) const;
    // One class per clip, in input order; the first class in `classes` order on a tie.
    std::vector<std::string> predire(const std::vector<Description>& clips) const;
};

// The packaged model (data/modele_mariage.json of the application's resources), read once per
// process and shared. Raises the loading error; a later call tries again.
const Modele& modele_mariage();
std::filesystem::path chemin_modele_mariage();

}  // namespace vireline::ostravel::apprentissage
