#pragma once
// The catalogue of shoot types: their tell-tale scene labels and their sequences in the order
// of the day, the subjects of shoots without a fixed course, the labels that speak for each
// sequence, and the thresholds of the sequencers. Built once, never changed.

#include <string>
#include <utility>
#include <vector>

namespace vireline::ostravel::projets {

struct TypeProjet {
    std::string cle;                     // stable key used by the window and the command line
    std::string nom;                     // label shown to the user
    std::vector<std::string> signaux;    // tell-tale scene labels, ordered
    std::vector<std::string> sequences;  // in the order of the shoot; the numbering follows it

    // Catalogue entries are told apart by their key.
    friend bool operator==(const TypeProjet& a, const TypeProjet& b) { return a.cle == b.cle; }
};

using Etiquettes = std::vector<std::string>;

// The detectable types, in the order that breaks ties in detection.
const std::vector<TypeProjet>& TYPES();
// The catalogue as offered to the user (detectable types, then conference, court_metrage, generique).
const std::vector<TypeProjet>& CHOIX();

const TypeProjet& MARIAGE();
const TypeProjet& VOYAGE();
const TypeProjet& CONFERENCE();
const TypeProjet& COURT_METRAGE();
const TypeProjet& GENERIQUE();

// The entry of CHOIX with this key, or nullptr.
const TypeProjet* type_par_cle(const std::string& cle);

// Subjects of shoots without a fixed course, from the most precise to the vaguest.
const std::vector<std::pair<std::string, Etiquettes>>& SUJETS();
// Scene labels that speak for a sequence (a sequence missing here scores 0).
const std::vector<std::pair<std::string, Etiquettes>>& INDICES();
// The row of INDICES for `sequence`, or nullptr.
const Etiquettes* indices_de(const std::string& sequence);

// The speaking sequences, always numbered and assembled last.
const std::vector<std::string>& PAROLES();
bool est_parole(const std::string& sequence);

inline constexpr const char* A_CLASSER = "À classer";
inline constexpr const char* B_ROLL = "B-roll";
inline constexpr const char* DRONE = "Drone";

inline constexpr double DUREE_PAROLE = 120.0;         // shortest face-to-camera clip sent to the speeches
inline constexpr double SEUIL_TYPE = 0.08;            // share of clips that makes a type win
inline constexpr double SEUIL_SIGNAL = 0.3;           // tell-tale label confidence that counts for a type
inline constexpr double SEUIL_HUMAIN_SCENE = 0.2;     // person label from which a clip is not B-roll
inline constexpr double SEUIL_SUJET = 0.25;           // lowest confidence for a subject to take a clip
inline constexpr double SEUIL_PAR_ETIQUETTES = 0.15;  // lowest label sum for a sequence to take a clip
inline constexpr double ECART_BLOC = 720.0;           // seconds between two time blocks

}  // namespace vireline::ostravel::projets
