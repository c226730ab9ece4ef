#pragma once
// Pieces of a shot, offcuts with their reasons, and the interval arithmetic the trimming rules
// share. Nothing is lost: every piece removed from a shot becomes an offcut with its reason.

#include <string>
#include <vector>

namespace vireline::ostravel::coupe {

// A piece [debut, fin] of a shot, in seconds from the start of the clip.
struct Morceau {
    double debut = 0.0;
    double fin = 0.0;
    double duree() const { return fin - debut; }
    bool operator==(const Morceau& autre) const { return debut == autre.debut && fin == autre.fin; }
};

// An interval to remove from the pieces of a shot.
using Intervalle = Morceau;

// A removed piece and why it was removed (shown to the user as the offcut's marker).
struct Chute {
    Morceau morceau;
    std::string raison;
    bool operator==(const Chute&) const = default;
};

// What the trimming keeps of a shot, and what it removes.
struct Decoupe {
    std::vector<Morceau> morceaux;  // in time order
    std::vector<Chute> chutes;      // in the order the rules removed them
};

inline constexpr const char* RAISON_BOUTS = "Début ou fin ratés";
inline constexpr const char* RAISON_FILE = "Image filée";
inline constexpr const char* RAISON_BRUSQUE = "Mouvement brusque";
inline constexpr const char* RAISON_ALLER_RETOUR = "Aller-retour (sens le moins stable)";
inline constexpr const char* RAISON_STATIQUE = "Plan fixe trop long (moitié retirée)";
inline constexpr const char* RAISON_SOL = "Sol ou plafond";
inline constexpr const char* RAISON_COURT = "Morceau trop court";

inline constexpr double FLOU_TOLERE = 1.4;
inline constexpr double SECOUSSE_TOLEREE = 1.8;
inline constexpr double NOIR = 16.0;
inline constexpr double BLANC = 240.0;
inline constexpr double PART_MAXIMALE = 0.35;
inline constexpr double GARDE_MINIMALE = 1.0;  // seconds
inline constexpr double FLOU_FILE = 1.35;
inline constexpr double MOUVEMENT_FILE = 2.0;
inline constexpr double MARGE_FILE = 0.25;   // seconds
inline constexpr double BRUSQUE_MIN = 0.35;  // frame widths per second
inline constexpr double BRUSQUE_FACTEUR = 3.0;
inline constexpr double EN_MOUVEMENT = 0.08;       // frame widths per second
inline constexpr double ALLER_RETOUR_ECART = 3.0;  // seconds
inline constexpr double ALLER_RETOUR_MIN = 0.75;   // seconds
inline constexpr double STATIQUE = 0.03;           // frame widths per second
inline constexpr double STATIQUE_PART = 0.8;
inline constexpr double STATIQUE_LONG = 8.0;  // seconds
inline constexpr double SOL_PART = 0.5;
inline constexpr double SOL_VISAGES = 0.2;
inline constexpr double PAS_MESURE = 0.25;      // seconds between two measurements
inline constexpr double CHUTE_MINIMALE = 0.04;  // seconds: shorter offcuts are not listed

// Each flagged instant t covers [t − marge, t + PAS_MESURE + marge]; overlapping or touching
// intervals (in time order) merge.
std::vector<Intervalle> instants_en_intervalles(const std::vector<double>& instants, double marge);

// Removes the intervals from each piece, one after another. Every overlap becomes an offcut with
// `raison`, appended to `chutes`; an interval that only touches a piece leaves it whole.
std::vector<Morceau> soustraire(const std::vector<Morceau>& morceaux, const std::vector<Intervalle>& intervalles,
                                const std::string& raison, std::vector<Chute>& chutes);

}  // namespace vireline::ostravel::coupe
