/*
 * Loads the linear classifier that sorts shots into the stage class and the three audience
 * classes, and applies it. lire_modele parses the file and modele_de_json checks every list's type
 * and length, so that predire can index the lists without testing them again. predire fills
 * missing values with medians, standardises each row and keeps the class with the highest score.
 * modele_en_json writes the same keys back.
 */
#include "ostravel/conference/modele.h"

#include <cmath>
#include <fstream>
#include <set>
#include <stdexcept>

#include "ostravel/conference/constantes.h"
#include "ostravel/fondation/ressources.h"

namespace vireline::ostravel::conference {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::runtime_error invalide(const std::string& pourquoi) {
    return std::runtime_error("Modèle de conférence invalide : " + pourquoi + ".");
}

// The list of numbers under `cle`, of exactly `attendu` values; anything else raises an error that
// names the key.
std::vector<double> reels(const json& j, const char* cle, std::size_t attendu) {
    // contains() comes first because reading an absent key of a const JSON object with [] is
    // undefined.
    if (!j.contains(cle) || !j[cle].is_array()) throw invalide(std::string("« ") + cle + " » manque");
    std::vector<double> v;
    for (const auto& x : j[cle]) {
        if (!x.is_number()) throw invalide(std::string("« ") + cle + " » contient autre chose qu'un nombre");
        v.push_back(x.get<double>());
        if (!std::isfinite(v.back())) throw invalide(std::string("« ") + cle + " » contient un nombre non fini");
    }
    if (v.size() != attendu) {
        throw invalide(std::string("« ") + cle + " » a " + std::to_string(v.size()) + " valeurs au lieu de " +
                       std::to_string(attendu));
    }
    return v;
}

}  // namespace

fs::path chemin_modele_conference() { return fondation::dossier_ressources() / "data" / MODELE; }

ModeleConference modele_de_json(const json& j) {
    if (!j.is_object()) throw invalide("ce n'est pas un objet JSON");
    ModeleConference m;
    if (!j.contains("etiquettes") || !j["etiquettes"].is_array()) throw invalide("« etiquettes » manque");
    for (const auto& e : j["etiquettes"]) {
        if (!e.is_string()) throw invalide("une étiquette n'est pas un texte");
        m.etiquettes.push_back(e.get<std::string>());
    }
    if (!j.contains("classes") || !j["classes"].is_array()) throw invalide("« classes » manque");
    for (const auto& c : j["classes"]) {
        if (!c.is_string()) throw invalide("une classe n'est pas un texte");
        m.classes.push_back(c.get<std::string>());
    }
    // The order is free, since `biais` and `coef` follow the order of `classes`. The set
    // comparison catches a missing or unknown name; the size test catches a repeated one, which
    // the set would hide.
    const std::set<std::string> attendues = {CLASSE_SCENE, PUBLIC_ASSIS, PUBLIC_DEBOUT, B_ROLL};
    if (std::set<std::string>(m.classes.begin(), m.classes.end()) != attendues || m.classes.size() != 4) {
        throw invalide("les classes doivent être « scene », « Public assis », « Public debout » et « B-roll »");
    }
    // Taken once the labels are read, because a row has 13 fixed features plus one per label.
    // Seven labels give d = 20: 20 medians, but 40 means, deviations and coefficients per class,
    // for the shot's own values and the neighbour means.
    const std::size_t d = m.largeur();
    m.medianes = reels(j, "medianes", d);
    m.moyenne = reels(j, "moyenne", 2 * d);
    m.ecart = reels(j, "ecart", 2 * d);
    for (double e : m.ecart) {
        // predire divides by each of these.
        if (e == 0.0) throw invalide("un écart est nul");
    }
    m.biais = reels(j, "biais", m.classes.size());
    if (!j.contains("coef") || !j["coef"].is_array() || j["coef"].size() != m.classes.size()) {
        throw invalide("« coef » doit avoir une ligne par classe");
    }
    // Each row is wrapped in a small object so that reels can apply the same checks to it.
    for (const auto& ligne : j["coef"]) m.coef.push_back(reels(json{{"coef", ligne}}, "coef", 2 * d));
    if (j.contains("entrainement")) {
        const json& e = j["entrainement"];
        // at() and get() raise for an absent key as well as for a wrong type, and both become the
        // same message. The whole section is optional.
        try {
            m.provenance = Provenance{e.at("conferences").get<std::vector<std::string>>(), e.at("plans").get<int>(),
                                      e.at("date").get<std::string>()};
        } catch (const json::exception&) {
            throw invalide("« entrainement » doit donner « conferences », « plans » et « date »");
        }
    }
    return m;
}

json modele_en_json(const ModeleConference& m) {
    json j = {{"etiquettes", m.etiquettes}, {"medianes", m.medianes}, {"moyenne", m.moyenne},
              {"ecart", m.ecart},           {"coef", m.coef},         {"biais", m.biais},
              {"classes", m.classes}};
    // The key is left out, not written as null: modele_de_json would take a null section for a
    // malformed one.
    if (m.provenance) {
        j["entrainement"] = {
            {"conferences", m.provenance->conferences}, {"plans", m.provenance->plans}, {"date", m.provenance->date}};
    }
    return j;
}

ModeleConference lire_modele(const fs::path& fichier) {
    std::ifstream in(fichier, std::ios::binary);
    if (!in) throw std::runtime_error("Modèle de conférence introuvable : " + fichier.string());
    json j;
    try {
        j = json::parse(in);
    } catch (const json::exception& e) {
        throw invalide(std::string("JSON illisible (") + e.what() + ")");
    }
    // Outside the try block, as its errors already carry their own wording.
    return modele_de_json(j);
}

// Returns one class name per row, in the order of the rows. The model's own lists must already
// have the sizes modele_de_json enforces; only the width of each row is checked here.
std::vector<std::string> predire(const ModeleConference& m, const std::vector<std::vector<double>>& lignes) {
    const std::size_t d = m.largeur();
    std::vector<std::string> out;
    for (const auto& ligne : lignes) {
        if (ligne.size() != 2 * d) throw std::runtime_error("Ligne de caractéristiques de taille inattendue.");
        std::vector<double> z(2 * d);
        for (std::size_t k = 0; k < 2 * d; ++k) {
            // The medians cover one half of the row and serve both: with d = 20, a missing value
            // at k = 25 takes medianes[5]. This must come before the scaling, or one NaN would
            // spread to all the scores.
            const double v = std::isnan(ligne[k]) ? m.medianes[k % d] : ligne[k];
            z[k] = (v - m.moyenne[k]) / m.ecart[k];
        }
        std::size_t meilleure = 0;
        double meilleur_score = 0.0;
        for (std::size_t c = 0; c < m.classes.size(); ++c) {
            double s = m.biais[c];
            for (std::size_t k = 0; k < 2 * d; ++k) s += m.coef[c][k] * z[k];
            // The first class is accepted whatever its score, since scores may all be negative:
            // with −3, −1, −2, −5 the second wins. On a tie the class listed first stays.
            if (c == 0 || s > meilleur_score) {
                meilleure = c;
                meilleur_score = s;
            }
        }
        out.push_back(m.classes[meilleure]);
    }
    return out;
}

}  // namespace vireline::ostravel::conference
