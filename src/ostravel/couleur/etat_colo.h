#pragma once
// "etat.json": what the colour passes changed, keyed by the items' unique ids, so that the
// undo puts back exactly what was there. Written whole and atomically after every item, so a
// pass cut short (crash, Resolve closed) can still be undone.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/couleur/dominante.h"

namespace vireline::ostravel::couleur {

// One changed item.
struct ChangementColo {
    std::string nom;
    std::string passe;  // "709", "log" or "complete"
    Cdl cdl;            // what we set (Resolve has no reader for it)
    std::string lut;    // the LUT we put on node 1, relative to the master folder ("" none)
    // Before us: the node count, each node's LUT, and whether the item already had our flag.
    int noeuds_avant = 1;
    std::vector<std::string> luts_avant;
    bool drapeau_avant = false;
    // The grade's fingerprint in a project export made right after the pass; an item whose
    // grade reads differently later was graded by the editor after us. Empty: not taken yet.
    std::string empreinte;
    bool termine = false;  // false: recorded just before the change (cut short?)
};

class EtatColo {
public:
    // Reads `fichier` when it exists; raises std::runtime_error (French) when it is unreadable.
    explicit EtatColo(std::filesystem::path fichier);

    const std::map<std::string, ChangementColo>& changements() const { return changements_; }
    bool contient(const std::string& uid) const { return changements_.count(uid) != 0; }
    // Records (or replaces) one item and writes the file.
    void noter(const std::string& uid, const ChangementColo& c);
    void oublier(const std::string& uid);
    void ecrire() const;
    const std::filesystem::path& fichier() const { return fichier_; }

    static nlohmann::json en_json(const ChangementColo& c);
    static ChangementColo depuis_json(const nlohmann::json& j);

private:
    std::filesystem::path fichier_;
    std::map<std::string, ChangementColo> changements_;
};

}  // namespace vireline::ostravel::couleur
