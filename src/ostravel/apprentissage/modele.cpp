/*
 * Loads a linear classifier from JSON, checks it and applies it to clips. A model read from disk
 * passes through depuis_json, whose size checks let the scoring code index its arrays without
 * testing again. Prediction describes the whole list of clips, scores each vector and keeps the
 * class with the highest probability. One packaged model is shared by the process behind a mutex.
 */
#include "ostravel/apprentissage/modele.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "ostravel/fondation/ressources.h"

namespace vireline::ostravel::apprentissage {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

[[noreturn]] void invalide(const std::string& origine, const std::string& why) {
    throw std::runtime_error(fmt::format("Le modèle de séquences {} est invalide : {}", origine, why));
}

// A missing key and a value of the wrong type give separate messages. No return is needed after
// the handler because invalide never returns.
template <typename T>
T lire_cle(const json& doc, const char* key, const std::string& origine) {
    auto it = doc.find(key);
    if (it == doc.end()) invalide(origine, fmt::format("la clé « {} » manque.", key));
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        invalide(origine, fmt::format("la clé « {} » n'a pas la forme attendue.", key));
    }
}

// n serves only the message: a vocabulary of 10 labels requires 48 values.
void verifier_taille(const std::string& origine, const char* what, size_t got, size_t expected, size_t n) {
    if (got != expected) {
        invalide(origine,
                 fmt::format("« {} » a {} valeurs, or un vocabulaire de {} étiquettes en demande {} (28 + 2 × {}).",
                             what, got, n, expected, n));
    }
}

}  // namespace

// canonique can also return "Drone", which has no entry here.
const std::vector<std::string>& SEQUENCES() {
    static const std::vector<std::string> s = {"Préparation", "Mairie",        "Église",   "Cérémonie laïque",
                                               "Cocktail",    "Séance couple", "Discours", "Soirée"};
    return s;
}

Modele Modele::depuis_json(const json& doc, const std::string& origine) {
    if (!doc.is_object()) invalide(origine, "ce n'est pas un objet JSON.");
    Modele m;
    m.classes = lire_cle<std::vector<std::string>>(doc, "classes", origine);
    m.vocabulaire = lire_cle<std::vector<std::string>>(doc, "vocabulaire", origine);
    m.moyennes = lire_cle<std::vector<double>>(doc, "moyennes", origine);
    m.ecarts = lire_cle<std::vector<double>>(doc, "ecarts", origine);
    m.poids = lire_cle<std::vector<std::vector<double>>>(doc, "poids", origine);
    m.biais = lire_cle<std::vector<double>>(doc, "biais", origine);

    const size_t n = m.vocabulaire.size();
    const size_t size = taille_description(n);
    // At least one class is required because probabilites dereferences the largest score, which an
    // empty list does not have.
    if (m.classes.empty()) invalide(origine, "il n'a aucune classe.");
    verifier_taille(origine, "moyennes", m.moyennes.size(), size, n);
    verifier_taille(origine, "ecarts", m.ecarts.size(), size, n);
    if (m.poids.size() != m.classes.size() || m.biais.size() != m.classes.size()) {
        invalide(origine, fmt::format("{} classes, mais {} lignes de poids et {} biais.", m.classes.size(),
                                      m.poids.size(), m.biais.size()));
    }
    for (const auto& row : m.poids) verifier_taille(origine, "poids", row.size(), size, n);
    // Each of these values is a divisor in probabilites, so zero, infinity and NaN are all refused
    // here.
    for (size_t j = 0; j < size; ++j) {
        if (m.ecarts[j] == 0.0 || !std::isfinite(m.ecarts[j])) {
            invalide(origine, fmt::format("l'écart-type de la caractéristique {} est nul.", j));
        }
    }
    return m;
}

Modele Modele::charger(const fs::path& fichier) {
    std::ifstream in(fichier, std::ios::binary);
    if (!in) throw std::runtime_error("Modèle de séquences introuvable : " + fichier.string() + ".");
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, a syntax error gives a discarded value, which is then reported
    // with the file's name.
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded()) invalide(fichier.string(), "ce n'est pas du JSON lisible.");
    return depuis_json(doc, fichier.string());
}

// Writes the same six keys that depuis_json reads, so the two must change together.
json Modele::vers_json() const {
    return {{"classes", classes},   {"vocabulaire", vocabulaire},
            {"moyennes", moyennes}, {"ecarts", ecarts},
            {"poids", poids},       {"biais", biais}};
}

std::vector<double> Modele::probabilites(const std::vector<double>& v) const {
    // Only the vector's length is checked here; the weight rows and deviations are taken to have
    // that length too, as depuis_json ensures. A model filled in by hand must respect it.
    if (v.size() != moyennes.size()) {
        throw std::runtime_error(
            fmt::format("Description de {} valeurs pour un modèle qui en attend {}.", v.size(), moyennes.size()));
    }
    std::vector<double> scores(classes.size());
    for (size_t k = 0; k < classes.size(); ++k) {
        double s = biais[k];
        for (size_t j = 0; j < v.size(); ++j) s += poids[k][j] * ((v[j] - moyennes[j]) / ecarts[j]);
        scores[k] = s;
    }
    const double top = *std::max_element(scores.begin(), scores.end());
    double total = 0.0;
    for (auto& s : scores) {
        // Subtracting the top score keeps exp from overflowing: scores 1000 and 998 become 1 and
        // about 0.135, then about 0.88 and 0.12 after division. The top term is 1, so the total
        // cannot be zero.
        s = std::exp(s - top);
        total += s;
    }
    for (auto& s : scores) s /= total;
    return scores;
}

std::vector<std::string> Modele::predire(const std::vector<Description>& clips) const {
    std::vector<std::string> result;
    // The clips are described together because each vector depends on its neighbours and on the
    // day's bounds: predicting them one at a time could give other classes.
    for (const auto& v : decrire(clips, vocabulaire)) {
        const auto p = probabilites(v);
        result.push_back(classes[static_cast<size_t>(std::max_element(p.begin(), p.end()) - p.begin())]);
    }
    return result;
}

fs::path chemin_modele_mariage() { return fondation::dossier_ressources() / "data" / "modele_mariage.json"; }

const Modele& modele_mariage() {
    static std::mutex lock;
    static std::unique_ptr<const Modele> loaded;
    // The mutex is held during loading, so concurrent first callers wait for one read. The pointer
    // is set only once loading succeeds, so an exception leaves it null.
    std::lock_guard guard(lock);
    if (!loaded) loaded = std::make_unique<const Modele>(Modele::charger(chemin_modele_mariage()));
    return *loaded;
}

}  // namespace vireline::ostravel::apprentissage
