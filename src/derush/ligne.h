#pragma once
// The analysis row: what the analysis knows of one clip, extended by the arrangement.
// Typed inside; converted to and from JSON (with the system's own key names) at the
// process boundary and for the page.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vireline::derush {

struct LigneAnalyse {
    // Set for every clip by the analysis.
    std::string path;
    double duration = 0.0;  // seconds
    std::string error;      // empty on success
    double sharpness = 0.0;
    double motion = 0.0;
    double brightness = 0.0;
    double composite = 0.0;
    std::string category;
    // Why the clip is in the reject category whatever its composite ("trop sombre", "flou", …).
    std::optional<std::string> motif_rejet;

    // Content keys: present only when the clip was scored and its content was read.
    std::optional<int> personnes;
    std::optional<std::vector<double>> empreinte;
    std::optional<bool> silhouettes;
    std::optional<std::map<std::string, double>> etiquettes;
    std::optional<double> date;              // seconds since the epoch; also set by the arrangement
    std::optional<std::string> source_date;  // the tag the content reading took `date` from
    std::optional<std::string> camera;
    std::optional<bool> drone;
    std::optional<bool> face_camera;
    std::optional<double> note_contenu;
    std::optional<double> visage;
    std::optional<double> sourires;
    std::optional<double> regards;
    std::optional<double> yeux_fermes;
    std::optional<int> bras_leves;
    // Set instead of the content keys when reading the content failed.
    std::optional<std::string> contenu_erreur;

    // Added by the arrangement.
    std::optional<std::string> sequence;
    std::optional<bool> broll;
    std::optional<std::string> dossier;
    std::optional<std::string> dossier_camera;
    std::optional<bool> illisible;
};

nlohmann::json ligne_en_json(const LigneAnalyse& row);
LigneAnalyse ligne_de_json(const nlohmann::json& j);

// First line of a failure message, cut to `max_chars` characters (code points).
std::string premiere_ligne(const std::string& message, size_t max_chars = 200);

// The reason of a failure in one line: its first line, followed, when that line only announces
// the tool's output (it ends with ":"), by the last line of that output, which says what went
// wrong; cut to `max_chars` characters.
std::string motif_echec(const std::string& message, size_t max_chars = 200);

// Rows sorted by composite, highest first; equal composites by path in code-point order.
void trier_lignes(std::vector<LigneAnalyse>& rows);

}  // namespace vireline::derush
