#pragma once
// What the wedding model sees of one clip: its place in the shooting day, what it shows, and
// what its neighbours in time show (a shot belongs to the town hall since those before and
// after it do too).

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vireline::ostravel::apprentissage {

inline constexpr int BINS_TEMPS = 12;            // slices of the day in the time one-hot
inline constexpr int VOISINS = 4;                // neighbours on each side in time order
inline constexpr double TROU_JOURNEE = 14400.0;  // seconds: a gap that splits dates into separate days

// Feature count for a vocabulary of n labels.
constexpr size_t taille_description(size_t n) { return 28 + 2 * n; }

struct Description {
    std::optional<double> date;  // seconds since the epoch
    double duree = 0.0;          // seconds
    int personnes = 0;           // most persons on one frame
    bool vide = false;           // no person seen on any frame
    std::map<std::string, double> etiquettes;
    std::string camera;
    bool dji = false;  // drone clip
};

struct Journee {
    double debut = 0.0;
    double fin = 1.0;
};

// The block of dates (split at gaps above TROU_JOURNEE) holding the most dates, the earliest
// on a tie; (0, 1) without a date. A stray clip of the next evening does not stretch the day.
Journee journee(std::vector<double> dates);

// The camera held by most ground (non-drone) clips, the first met on a tie; empty without one.
std::string camera_principale(const std::vector<Description>& clips);

struct Horloges {
    Journee reference;                       // the main camera's day, else the common day
    std::map<std::string, Journee> cameras;  // day of every ground camera
};

// Each camera whose own day crosses the reference day uses the reference day; one whose day
// never crosses it has a wrongly set clock and keeps its own.
Horloges horloges(const std::vector<Description>& sol, const std::string& principale);

// Relative time of each clip in its camera's day, 0 to 1; 0 without a date.
std::vector<double> temps_relatifs(const std::vector<Description>& clips);

// One feature vector (taille_description(vocabulaire.size()) reals) per clip, in input order.
std::vector<std::vector<double>> decrire(const std::vector<Description>& clips,
                                         const std::vector<std::string>& vocabulaire);

}  // namespace vireline::ostravel::apprentissage
