/*
 * Replays image observations from a JSON script. A source reads the script's path from the
 * environment and keeps the loaded reader; each read is recorded, looks up its entry by clip and
 * then by instant, and fills only the parts of the observations that were requested. The record of
 * calls is shared between threads under a mutex, while the script stays unchanged after
 * construction and is read without it.
 */
#include "support/lecteur_scripte.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "ostravel/vision/empreinte_image.h"

namespace vireline::test {

using nlohmann::json;
using namespace ostravel::vision;

namespace {

// Anything but an array of four values gives a default box, so a face may leave "boite" out.
Boite boite(const json& v) {
    Boite b;
    if (v.is_array() && v.size() == 4) {
        b.x = v[0].get<double>();
        b.y = v[1].get<double>();
        b.largeur = v[2].get<double>();
        b.hauteur = v[3].get<double>();
    }
    return b;
}

// An absent key and an explicit null both mean "no value", which stays distinct from a measured 0.
std::optional<double> reel(const json& obj, const char* cle) {
    auto it = obj.find(cle);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    return it->get<double>();
}

// An empty array gives an empty list, not an absent one; a point with fewer than two coordinates
// makes `at` throw.
std::optional<std::vector<Point>> points(const json& obj, const char* cle) {
    auto it = obj.find(cle);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    std::vector<Point> pts;
    for (const json& p : *it) pts.push_back({p.at(0).get<double>(), p.at(1).get<double>()});
    return pts;
}

bool demande_contient(const Demande& d, Requete r) {
    return std::find(d.requetes.begin(), d.requetes.end(), r) != d.requetes.end();
}

// A face without "seulement" answers each request; with an empty list it answers none.
bool repond_a(const json& visage, const char* requete) {
    auto it = visage.find("seulement");
    if (it == visage.end()) return true;
    return std::any_of(it->begin(), it->end(), [&](const json& n) { return n.get<std::string>() == requete; });
}

std::vector<std::uint8_t> depuis_hex(const std::string& hex) {
    if (hex.size() % 2 != 0) throw std::runtime_error("empreinte_octets : nombre impair de chiffres");
    std::vector<std::uint8_t> octets;
    // Two digits make one byte: "0a0b" gives 10, then 11.
    for (size_t i = 0; i < hex.size(); i += 2) {
        octets.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return octets;
}

}  // namespace

LecteurScripte::LecteurScripte(json script) : script_(std::move(script)) {
    // `contains` comes before `[]`, which on a non-const object would insert the missing key. Only
    // this outer shape is checked here; a malformed entry raises when it is read.
    if (!script_.is_object() || !script_.contains("clips") || !script_["clips"].is_object()) {
        throw std::runtime_error("Le scénario de lecture d'images doit contenir un objet « clips ».");
    }
}

std::shared_ptr<LecteurScripte> LecteurScripte::depuis_fichier(const std::filesystem::path& fichier) {
    std::ifstream in(fichier, std::ios::binary);
    if (!in) throw std::runtime_error("Scénario de lecture d'images illisible : " + fichier.string());
    // With exceptions turned off, a syntax error gives a discarded value, so the message raised
    // below can name the file.
    json script = json::parse(in, nullptr, false);
    if (script.is_discarded()) {
        throw std::runtime_error("Scénario de lecture d'images invalide (JSON) : " + fichier.string());
    }
    return std::make_shared<LecteurScripte>(std::move(script));
}

// The result points into `script_` and lives no longer than this reader. The first clip key found
// is final: if "b.mp4" exists but lacks the instant and has no "*" of its own, the search ends
// with null, without trying the "*" clip.
const json* LecteurScripte::image_du_script(const Image& image) const {
    const json& clips = script_["clips"];
    const json* clip = nullptr;
    for (const std::string& cle :
         {image.clip, std::filesystem::path(image.clip).filename().string(), std::string("*")}) {
        if (auto it = clips.find(cle); it != clips.end()) {
            clip = &*it;
            break;
        }
    }
    if (!clip) return nullptr;
    // The instant is rounded to hundredths to make the key: 2.4 and 2.401 both look for "2.40".
    for (const std::string& cle : {fmt::format("{:.2f}", image.instant_s), std::string("*")}) {
        if (auto it = clip->find(cle); it != clip->end()) return &*it;
    }
    return nullptr;
}

std::optional<Observations> LecteurScripte::lire(const Image& image, const Demande& demande) {
    {
        // Recorded before the lookup, so calls that fail, raise or find nothing are counted too.
        // The lock covers only this record.
        std::lock_guard lock(mutex_);
        appels_.push_back({image.clip, image.instant_s, demande});
    }
    Observations obs;
    const json* img = image_du_script(image);
    if (!img) return obs;
    // The order decides when an entry has several of these keys: "exception" wins over "echec",
    // and both act whatever was requested, unlike "echec_empreinte" below.
    if (auto it = img->find("exception"); it != img->end()) throw std::runtime_error(it->get<std::string>());
    if (img->value("echec", false)) return std::nullopt;
    auto demande_a = [&](Requete r) { return demande_contient(demande, r); };
    if (demande_a(Requete::empreinte) && img->value("echec_empreinte", false)) return std::nullopt;

    if (demande_a(Requete::humains)) {
        for (const json& c : img->value("humains", json::array())) obs.humains.push_back({c.get<double>()});
    }
    if (demande_a(Requete::classification)) {
        // Kept in a named variable because `items()` only refers to its object; on a temporary,
        // the loop would read a destroyed value.
        const json etiquettes = img->value("etiquettes", json::object());
        for (const auto& [id, c] : etiquettes.items()) {
            obs.etiquettes.push_back({id, c.get<double>()});
        }
    }
    // One scripted face can add an entry to several lists. With "seulement" the lists may differ
    // in length, so the same index need not mean the same face; the repeated box links the
    // entries, except in `regards`, which carries none.
    for (const json& v : img->value("visages", json::array())) {
        const Boite b = boite(v.value("boite", json::array()));
        if (demande_a(Requete::visages) && repond_a(v, "visages")) obs.visages.push_back({b, reel(v, "lacet")});
        if (demande_a(Requete::qualite_visages) && repond_a(v, "qualite_visages")) {
            obs.qualites.push_back({b, reel(v, "qualite")});
        }
        if (demande_a(Requete::expressions) && repond_a(v, "expressions")) {
            obs.expressions.push_back({b, v.value("expressions", std::map<std::string, double>{})});
        }
        if (demande_a(Requete::regard) && repond_a(v, "regard")) obs.regards.push_back({v.value("regard", "")});
        if (demande_a(Requete::reperes) && repond_a(v, "reperes")) {
            obs.reperes.push_back({b, points(v, "oeil_gauche"), points(v, "oeil_droit")});
        }
    }
    if (demande_a(Requete::pose)) {
        for (const json& c : img->value("corps", json::array())) {
            Corps corps;
            for (const auto& [nom, a] : c.items())
                corps.articulations[nom] = {a.at(0).get<double>(), a.at(1).get<double>()};
            obs.corps.push_back(std::move(corps));
        }
    }
    if (demande_a(Requete::empreinte)) {
        // "empreinte" wins when both forms are given; with neither, the print keeps its default
        // value.
        if (auto it = img->find("empreinte"); it != img->end()) {
            obs.empreinte = octets_flottants(it->get<std::vector<double>>());
        } else if (auto h = img->find("empreinte_octets"); h != img->end()) {
            obs.empreinte = depuis_hex(h->get<std::string>());
        }
    }
    return obs;
}

// Returns a copy made under the lock, so the caller can go through it while other reads continue.
std::vector<LecteurScripte::Appel> LecteurScripte::appels() const {
    std::lock_guard lock(mutex_);
    return appels_;
}

ostravel::vision::SourceLecteur source_du_script() {
    // The caller (the process's choice of reader) serialises the calls.
    struct Charge {
        std::string chemin;
        std::shared_ptr<LecteurScripte> lecteur;
    };
    // Shared by the copies of the returned function, so they all use the same loaded reader.
    auto charge = std::make_shared<Charge>();
    return [charge](std::string& raisons) -> std::optional<std::shared_ptr<LecteurImages>> {
        const char* script = std::getenv(VARIABLE_SCRIPT);
        // An unset or empty variable gives no value at all, whereas a failed load below gives a
        // null reader with its reason: callers can tell the two apart.
        if (!script || !*script) return std::nullopt;
        if (!charge->lecteur || charge->chemin != script) {
            try {
                // If loading throws, neither field has changed: the former pair stays consistent,
                // and the next call with the new path tries again. A file modified under the same
                // path is not reloaded.
                charge->lecteur = LecteurScripte::depuis_fichier(script);
                charge->chemin = script;
            } catch (const std::exception& e) {
                raisons = e.what();
                return std::shared_ptr<LecteurImages>();
            }
        }
        return std::shared_ptr<LecteurImages>(charge->lecteur);
    };
}

}  // namespace vireline::test
