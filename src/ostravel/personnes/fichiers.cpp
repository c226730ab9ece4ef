#include "ostravel/personnes/fichiers.h"

#include <fstream>
#include <sstream>

#include "ostravel/fondation/ecriture_atomique.h"
#include "ostravel/fondation/paths.h"

namespace vireline::ostravel::personnes {

namespace fs = std::filesystem;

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
    std::ifstream in(fichier, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream texte;
    texte << in.rdbuf();
    nlohmann::json j = nlohmann::json::parse(texte.str(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

void ecrire_json(const fs::path& fichier, const nlohmann::json& contenu) {
    fs::create_directories(fichier.parent_path());
    fondation::ecrire_atomiquement(fichier, contenu.dump());
}

}  // namespace vireline::ostravel::personnes
