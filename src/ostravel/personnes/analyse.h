#pragma once
// The people of the timeline open in DaVinci Resolve: the faces of every shot grouped into
// persons, the detection kept per timeline so that reopening it is instant, and the editor's
// choices applied as markers and remembered by face. All Resolve calls and progress reports
// happen on the calling thread; the faces are read on four threads.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/personnes/personnes.h"
#include "ostravel/personnes/plans.h"
#include "ostravel/resolve/api.h"
#include "ostravel/visages/plan.h"

namespace vireline::ostravel::personnes {

inline constexpr int IMAGES_PAR_PLAN = 5;
inline constexpr int FILS_VISAGES = 4;

struct Etat {
    resolve::Timeline timeline;
    std::string uid;  // the timeline's unique id
    std::string nom;  // its name, for the window
    std::vector<PlanTimeline> items;
    double cadence = 25;
    std::vector<Personne> personnes;
};

using Progression = std::function<void(int fait, int total, const std::string& texte)>;
// The faces of a passage of a file, with thumbnails (visages_du_plan by default).
using LecteurVisages =
    std::function<std::vector<visages::VisagePlan>(const std::string& chemin, double debut_s, double duree_s)>;

struct OptionsPersonnes {
    std::filesystem::path dossier;  // dossier_visages() of this process when empty
    LecteurVisages lecteur;         // visages_du_plan with 5 frames and thumbnails when empty
    std::optional<double> seuil;    // the embedding model's same-person threshold when empty
};

// The open timeline; "Ouvre d'abord une timeline dans DaVinci Resolve." without one.
resolve::Timeline _timeline_ouverte(const resolve::Resolve& resolve);
// Its rate: "timelineFrameRate" as a number, 25 when empty or unreadable.
double cadence_de(const resolve::Timeline& timeline);

Etat analyser(const resolve::Timeline& timeline, const Progression& progression = {},
              const OptionsPersonnes& options = {});
// The last detection of this timeline when its shots (unique ids, in order) are unchanged.
std::optional<Etat> reprendre(const resolve::Timeline& timeline, const OptionsPersonnes& options = {});
// Saves the detection; a failure to write is ignored (the next opening detects again).
void enregistrer(const Etat& etat, const OptionsPersonnes& options = {});

// Replaces this tool's previous markers with those of the choices, and remembers the choices.
// {"marques", "retirer", "manques": [[nom, passages, minimum]], "principaux"}.
nlohmann::json appliquer(const Etat& etat, const nlohmann::json& choix, const OptionsPersonnes& options = {});

// The choices remembered for this timeline attached to `personnes` by face.
void attacher_choix(std::vector<Personne>& personnes, const std::string& uid_timeline,
                    const OptionsPersonnes& options = {});

}  // namespace vireline::ostravel::personnes
