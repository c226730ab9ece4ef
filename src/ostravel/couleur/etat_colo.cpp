/*
 * Keeps the record of changed items in memory and mirrors it to a JSON file. The constructor loads
 * the file, then noter and oublier each change the map and rewrite the whole file through ecrire.
 * en_json and depuis_json must stay in step, since a key renamed in one is silently replaced by a
 * default in the other.
 */
#include "ostravel/couleur/etat_colo.h"

#include <fstream>

#include "ostravel/fondation/ecriture_atomique.h"
#include "ostravel/fondation/lecture_json.h"

namespace vireline::ostravel::couleur {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A few hundred bytes per item of the timeline.
constexpr std::size_t OCTETS_ETAT_COLO_MAX = 16 * 1024 * 1024;

json trois(const Rgb& v) { return json::array({v[0], v[1], v[2]}); }
// Anything but an array of three gives the default. A non-numeric element inside such an array
// throws, and the constructor turns that into its own error.
Rgb rgb(const json& j, const Rgb& defaut) {
    if (!j.is_array() || j.size() != 3) return defaut;
    return {j[0].get<double>(), j[1].get<double>(), j[2].get<double>()};
}

}  // namespace

json EtatColo::en_json(const ChangementColo& c) {
    json j{{"nom", c.nom},
           {"passe", c.passe},
           {"Slope", trois(c.cdl.slope)},
           {"Offset", trois(c.cdl.offset)},
           {"lut", c.lut},
           {"avant", {{"noeuds", c.noeuds_avant}, {"luts", c.luts_avant}, {"drapeau", c.drapeau_avant}}},
           {"empreinte", c.empreinte},
           {"termine", c.termine}};
    // Left out at 1, which is the value depuis_json assumes when the key is absent.
    if (c.cdl.saturation != 1.0) j["Saturation"] = c.cdl.saturation;
    return j;
}

ChangementColo EtatColo::depuis_json(const json& j) {
    ChangementColo c;
    c.nom = j.value("nom", "");
    c.passe = j.value("passe", "");
    // An absent key yields a null, which rgb turns into the neutral slope.
    c.cdl.slope = rgb(j.value("Slope", json()), {1, 1, 1});
    c.cdl.offset = rgb(j.value("Offset", json()), {0, 0, 0});
    c.cdl.saturation = j.value("Saturation", 1.0);
    c.lut = j.value("lut", "");
    const json avant = j.value("avant", json::object());
    c.noeuds_avant = avant.value("noeuds", 1);
    c.luts_avant = avant.value("luts", std::vector<std::string>{});
    c.drapeau_avant = avant.value("drapeau", false);
    c.empreinte = j.value("empreinte", "");
    c.termine = j.value("termine", true);  // a record written by an older pass: complete
    return c;
}

// A file that does not exist is an empty record. One that cannot be read stops the construction,
// so no later noter can overwrite it with a partial map.
EtatColo::EtatColo(fs::path fichier) : fichier_(std::move(fichier)) {
    std::error_code ec;
    if (!fs::exists(fichier_, ec)) return;
    try {
        const json j = fondation::lire_fichier_json(fichier_, {"fichier", OCTETS_ETAT_COLO_MAX});
        // Iterating over an array would also work and would take its indexes for item ids, hence
        // the test.
        if (!j.is_object()) throw std::runtime_error("pas un objet");
        for (const auto& [uid, v] : j.items()) changements_[uid] = depuis_json(v);
    } catch (const std::exception& e) {
        throw std::runtime_error("L'état des corrections « " + fichier_.string() + " » est illisible (" + e.what() +
                                 ") : rien n'a été touché.");
    }
}

void EtatColo::noter(const std::string& uid, const ChangementColo& c) {
    changements_[uid] = c;
    ecrire();
}

void EtatColo::oublier(const std::string& uid) {
    changements_.erase(uid);
    ecrire();
}

void EtatColo::ecrire() const {
    json j = json::object();
    for (const auto& [uid, c] : changements_) j[uid] = en_json(c);
    fondation::ecrire_atomiquement(fichier_, j.dump(1) + "\n");
}

}  // namespace vireline::ostravel::couleur
