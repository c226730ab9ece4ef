#pragma once
// What the people tool keeps per timeline in the support folder's "visages" folder: the
// editor's choices ("{id}.json") and the last detection ("{id}.analyse.json"), named by the
// timeline's unique id, so that two timelines of the same name never share choices and a
// renamed timeline keeps its own. Written whole and atomically.

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/systeme.h"

namespace vireline::ostravel::personnes {

std::filesystem::path dossier_visages(const fondation::Environnement& env);

// The file name part of a unique id: \ / : * ? " < > | replaced by "_".
std::string nom_de_fichier(const std::string& uid);
std::filesystem::path fichier_choix(const std::filesystem::path& dossier, const std::string& uid_timeline);
std::filesystem::path fichier_analyse(const std::filesystem::path& dossier, const std::string& uid_timeline);

// The JSON of `fichier`; nothing when missing or unreadable.
std::optional<nlohmann::json> lire_json(const std::filesystem::path& fichier);
// Writes `contenu` whole and atomically, creating the folder. Raises std::runtime_error.
void ecrire_json(const std::filesystem::path& fichier, const nlohmann::json& contenu);

}  // namespace vireline::ostravel::personnes
