/*
 * Works out two folders from the environment: the LUT folder, where a variable takes precedence
 * over the system's usual place, and a working folder per project and timeline, created on
 * request.
 */
#include "ostravel/couleur/dossiers_colo.h"

#include "ostravel/fondation/paths.h"
#include "ostravel/resolve/simulateur.h"

namespace vireline::ostravel::couleur {

namespace fs = std::filesystem;

// The PROGRAMDATA fallback covers a Windows environment where that variable is unset or empty.
fs::path dossier_lut_resolve(const fondation::Environnement& env) {
    if (auto v = env.non_vide(resolve::VARIABLE_DOSSIER_LUT)) return *v;
    switch (env.systeme) {
        case fondation::Systeme::MacOS: return "/Library/Application Support/Blackmagic Design/DaVinci Resolve/LUT";
        case fondation::Systeme::Windows:
            return fs::path(env.non_vide("PROGRAMDATA").value_or("C:/ProgramData")) / "Blackmagic Design" /
                   "DaVinci Resolve" / "Support" / "LUT";
        case fondation::Systeme::Autre: break;
    }
    return "/opt/resolve/LUT";
}

fs::path dossier_travail(const fondation::Environnement& env, const std::string& projet, const std::string& timeline) {
    std::string nom = projet + " - " + timeline;
    // The replacement runs on the joined name, so a slash in either part cannot add a folder
    // level: "A/B" and "V1" give "A_B - V1".
    for (char& c : nom)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    if (nom == "." || nom == "..") nom = "_";
    const fs::path dossier = fondation::paths::application_support_dir(env) / "colo" / nom;
    fs::create_directories(dossier);
    return dossier;
}

}  // namespace vireline::ostravel::couleur
