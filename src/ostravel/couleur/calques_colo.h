#pragma once
// The look of the film on adjustment layers above the shots of the timeline open in DaVinci
// Resolve (the module `calques_colo`):
// - V5: one layer over the whole timeline, cropped at top and bottom (black bands);
// - V4: layers carrying the node tree (log → Rec.709, then the look at a chosen dose), cut
//   around the shots already in Rec.709 (drones), which the conversion would burn;
// - V1: the shots, left in log; a grade with a tree or a LUT on them is erased.
// An adjustment clip made by the API has no grade entry and cannot be cut, so the timeline is
// exported as an archive (.drt), the layers are written into it from two templates and it is
// imported back as a new timeline. The original is switched away from only once the new one
// reads back with every original item; it stays as "{name} — avant colo".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/systeme.h"
#include "ostravel/resolve/api.h"

namespace vireline::ostravel::couleur {

inline constexpr double CROP_4K = 240.0;  // pixels at top and at bottom, above 1200 lines
inline constexpr double CROP_HD = 120.0;
inline constexpr const char* SUFFIXE_AVANT = " — avant colo";

// (step from 1, 5, text).
using ProgressionCalques = std::function<void(int, int, const std::string&)>;

struct OptionsCalques {
    fondation::Environnement env = fondation::Environnement::courant();
    std::filesystem::path dossier_lut;  // Resolve's master LUT folder; empty: the usual one
    std::filesystem::path modeles;      // the application's templates' folder; empty: data/couleur
    // The editor's own templates, read first and where the tree capture writes; empty: the
    // application's support folder.
    std::filesystem::path modeles_utilisateur;
};

double crop_pour(std::int64_t hauteur);
// A shot filmed in Rec.709: its name begins with DJI_, DJI-, MAVIC or AVATA, or the folder
// holding its file has DRONE in its name (any case).
bool est_rec709(const std::string& nom, const std::filesystem::path& chemin);
// The whole range [debut, fin) less the spared ranges, as (start, length) pairs in order.
std::vector<std::pair<std::int64_t, std::int64_t>> segments(
    std::pair<std::int64_t, std::int64_t> entier, std::vector<std::pair<std::int64_t, std::int64_t>> epargnes);

struct PoseCalques {
    nlohmann::json resultat;     // timeline, avant, bandes, morceaux, rec709, plans_remis, dosage
    resolve::Timeline timeline;  // the new timeline, now current
};

// The timeline to lay the layers on: `donnee` when the caller holds it; else, with `nom`, the
// first timeline of the project (index order) whose name ends with `nom`, made current
// ("timeline introuvable : {nom}" when none does); else the current one (null when none).
resolve::Timeline timeline_a_poser(const resolve::Project& projet, const resolve::Timeline& donnee,
                                   const std::string& nom);

// Lays the layers over `timeline` (the current one when null). Raises std::runtime_error
// with a French sentence; before the new timeline is switched to, nothing has changed.
PoseCalques poser_calques(const resolve::Resolve& resolve, const resolve::Timeline& timeline, int dosage,
                          const ProgressionCalques& progression, const OptionsCalques& options = {});
// Puts the look at `dosage` % on the tree layers of the current timeline: timeline, calques, dosage.
nlohmann::json doser_calques(const resolve::Resolve& resolve, int dosage, const OptionsCalques& options = {});
// Takes our layers off the current timeline (an editor's items on V4 and V5 stay): timeline, retires.
nlohmann::json annuler_calques(const resolve::Resolve& resolve, const OptionsCalques& options = {});

// Maintenance: makes the tree template from the first item of video track `piste` of the
// current timeline, an adjustment clip on which the node tree (log → Rec.709, then a node
// labelled "LUT/Look") has been built in Resolve. The timeline is exported, that item's element
// taken from the timeline's own sequence, named as our tree layers, checked as a template and
// written whole to the editor's templates folder, where `poser` finds it first. Answers
// timeline, piste, noeuds, modele (the file written). Raises std::runtime_error (French);
// nothing is written when it fails.
nlohmann::json capturer_arbre(const resolve::Resolve& resolve, int piste = 4, const OptionsCalques& options = {});

// The same, connecting to Resolve first; `nom` as in `timeline_a_poser` (empty: the current one).
nlohmann::json poser_calques(int dosage, const std::string& nom, const ProgressionCalques& progression);
nlohmann::json capturer_arbre(int piste);
nlohmann::json doser_calques(int dosage);
nlohmann::json annuler_calques();

}  // namespace vireline::ostravel::couleur
