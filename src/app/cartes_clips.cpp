/*
 * Turns analysed rows into the JSON cards the page draws, one per row and in the same order. Each
 * card takes its measures straight from the row and its reason from raison_du_clip, which explains
 * why a clip was set aside.
 */
#include "app/cartes_clips.h"

#include <filesystem>

#include "derush/affiche.h"
#include "ostravel/beat/shot_quality.h"

namespace vireline::app {

namespace fs = std::filesystem;
using nlohmann::json;
namespace beat = ostravel::beat;

namespace {

// A measure under this (on its 0–1 scale) is what pulled a rejected clip's score down.
constexpr double MESURE_FAIBLE = 0.3;

}  // namespace

std::string raison_du_clip(const derush::LigneAnalyse& row) {
    if (row.motif_rejet && !row.motif_rejet->empty()) return *row.motif_rejet;
    // Either sign is enough, the error bin or an error text; a clip in the error bin without a
    // text is called "illisible".
    if (row.category == beat::BIN_ERROR || !row.error.empty()) return row.error.empty() ? "illisible" : row.error;
    if (row.category != beat::BIN_REJECT) return "";
    // A report written before the sorter gave its reasons: the weak measures say it.
    std::string raison;
    if (row.sharpness < MESURE_FAIBLE) raison = "flou";
    // Sharpness 0.2 with brightness 0.1 gives "flou, mal exposé". A measure of exactly 0.3 is not
    // weak, and with no weak measure the overall score is blamed.
    if (row.brightness < MESURE_FAIBLE) raison += std::string(raison.empty() ? "" : ", ") + "mal exposé";
    return raison.empty() ? "note globale trop basse" : raison;
}

json cartes_clips(const std::vector<derush::LigneAnalyse>& rows) {
    json cartes = json::array();
    for (const auto& r : rows) {
        // Absent optional values become an empty string or false, so the cards all have the same
        // keys. The camera folder takes precedence over the camera.
        json carte = {{"nom", fs::path(r.path).filename().string()},
                      {"chemin", r.path},
                      {"bac", r.category},
                      {"note", r.composite},
                      {"nettete", r.sharpness},
                      {"mouvement", r.motion},
                      {"exposition", r.brightness},
                      {"duree", r.duration},
                      {"raison", raison_du_clip(r)},
                      {"sequence", r.sequence.value_or("")},
                      {"camera", r.dossier_camera.value_or(r.camera.value_or(""))},
                      {"broll", r.broll.value_or(false)},
                      {"vignette", derush::affiche_data_url(r.path).value_or("")}};
        cartes.push_back(std::move(carte));
    }
    return cartes;
}

}  // namespace vireline::app
