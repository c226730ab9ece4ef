#pragma once
// The cache of shot measurements: one compressed file per clip version in the folder
// "conference" of the application's support folder, named by the SHA-1 of
// "{file name}|{size in bytes}|{modification time in whole seconds}". A clip renamed, grown
// or touched is measured again. The file is a ZIP holding the measurement as JSON, the
// embeddings as little-endian 32-bit reals and the thumbnails as bytes.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ostravel/conference/mesure.h"

namespace vireline::ostravel::conference {

// The measurement as the cache's JSON entry: everything but the path, the date, the embeddings
// and the thumbnails (their count only). Raises nlohmann's errors on a malformed entry.
nlohmann::json mesure_en_json(const MesurePlan& mesure);
MesurePlan mesure_de_json(const nlohmann::json& j);

// The cache folder of this process.
std::filesystem::path dossier_cache();

// The cache file's name for this version of `chemin` (raises when the file cannot be read).
std::string cle_cache(const std::filesystem::path& chemin);

// The cached measurement in `fichier`; raises (French) when the file is damaged.
MesurePlan lire_cache(const std::filesystem::path& fichier);

// Writes `mesure` (without its path and date) to `fichier`, whole or not at all.
void ecrire_cache(const std::filesystem::path& fichier, const MesurePlan& mesure);

}  // namespace vireline::ostravel::conference
