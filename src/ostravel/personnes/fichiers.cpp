#include "ostravel/personnes/fichiers.h"

#include <fstream>
#include <sstream>

#include "ostravel/fondation/ecriture_atomique.h"
#include "ostravel/fondation/lecture_json.h"
#include "ostravel/fondation/paths.h"

namespace vireline::ostravel::personnes {

namespace fs = std::filesystem;

namespace {
// The detection of a long timeline, thumbnails included.
constexpr std::size_t OCTETS_FICHIER_MAX = 64 * 1024 * 1024;
}  // namespace

fs::path dossier_visages(const fondation::Environnement& env) {
    return fondation::paths::application_support_dir(env) / "visages";
}

std::string nom_de_fichier(const std::string& uid) {
    std::string nom = uid;
    for (char& c : nom)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    // A name of dots alone would name a folder, not a file.
    if (nom.empty() || nom.find_first_not_of('.') == std::string::npos) nom = "_" + nom;
    return nom;
}

fs::path fichier_choix(const fs::path& dossier, const std::string& uid) {
    return dossier / (nom_de_fichier(uid) + ".json");
}
fs::path fichier_analyse(const fs::path& dossier, const std::string& uid) {
    return dossier / (nom_de_fichier(uid) + ".analyse.json");
}

std::optional<nlohmann::json> lire_json(const fs::path& fichier) {
    try {
        return fondation::lire_fichier_json(fichier, {"« " + fichier.string() + " »", OCTETS_FICHIER_MAX});
    } catch (const fondation::JsonRefuse&) {
        return std::nullopt;  // as a missing file: the detection runs again
    }
}

void ecrire_json(const fs::path& fichier, const nlohmann::json& contenu) {
    fs::create_directories(fichier.parent_path());
    fondation::ecrire_atomiquement(fichier, contenu.dump());
}

}  // namespace vireline::ostravel::personnes
