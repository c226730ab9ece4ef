#pragma once
// Arrangement by sequence: the shoot type and every clip's sequence, its numbered folder, its
// B-roll flag and, for sequences filmed by several cameras, its camera folder. Fills the
// arrangement keys of the analysis rows in place; moving the files is rangement_sequences.h.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "derush/ligne.h"
#include "ostravel/projets/catalogue.h"

namespace vireline::ostravel::apprentissage {
struct Modele;
}

namespace vireline::derush {

// True when at least one row carries content information (the key `etiquettes`).
bool contenu_disponible(const std::vector<LigneAnalyse>& rows);

// True when at least one row carries its clip's tags (date, camera, drone), read with or
// without the images.
bool metadonnees_disponibles(const std::vector<LigneAnalyse>& rows);

// Shooting time of one file, seconds since the epoch, or nothing.
using LecteurHeure = std::function<std::optional<double>(const std::filesystem::path&)>;

// The camera metadata's date when present and non-zero (a failed read is ignored), else the
// file's modification time, else nothing (file unreadable).
std::optional<double> heure_de_tournage(const std::filesystem::path& path);
// The same with another metadata date reader.
std::optional<double> heure_de_tournage(const std::filesystem::path& path, const LecteurHeure& date_metadonnees);

struct OptionsRangement {
    // Shooting time of the clips whose image could not be read; heure_de_tournage by default.
    LecteurHeure heure;
    // Replaces the packaged wedding model when given.
    const ostravel::apprentissage::Modele* modele = nullptr;
    // A forced trip whose images were not read is still cut into days by its clips' dates (the
    // command line; the window keeps the quality sort and says so).
    bool voyage_par_dates = false;
};

// The shoot type chosen for the rows (forced by `type_force`, a key of projets::CHOIX, or
// detected), or nothing when no row carries content information (rows then untouched) unless
// the trip type is forced with `voyage_par_dates` and the rows carry their clips' tags: its days
// come from the dates alone, and without content no clip goes to B-roll.
// Recomputes `sequence`, `broll`, `dossier`, `dossier_camera` and `illisible` on every call,
// so it may be called again with another type. Unreadable clips are placed by their shooting
// time, stored in `date`. Raises when the wedding model cannot be read.
std::optional<ostravel::projets::TypeProjet> ranger_contenu(std::vector<LigneAnalyse>& rows,
                                                            const std::optional<std::string>& type_force = std::nullopt,
                                                            const OptionsRangement& options = {});

}  // namespace vireline::derush
