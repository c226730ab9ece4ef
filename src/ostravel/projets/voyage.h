#pragma once
// Trip sequencing: days, and within each day moments separated by gaps, each moment named
// after what is seen and the hour. Sequences read "Jour 2 - 25.09/01 - Bateau", with "/Drone"
// after it for the drone shots of that moment.

#include <string>
#include <utility>
#include <vector>

#include "ostravel/projets/catalogue.h"
#include "ostravel/projets/clip.h"

namespace vireline::ostravel::projets {

inline constexpr double ECART_MOMENT = 1500.0;  // seconds between two moments
inline constexpr int HEURE_NUIT = 21;           // hour from which a moment is an evening
inline constexpr double SUITE_MOMENT = 3600.0;  // an "Ambiance" this close to the last moment joins it
inline constexpr double PLANCHER_SIGNE = 0.25;  // `e` over a sign's labels from which a clip shows it

// Trip signs: the labels that show each kind of moment.
const std::vector<std::pair<std::string, Etiquettes>>& SIGNES();
const Etiquettes& signe(const std::string& nom);

// Share of the block's clips whose `e` over `labels` reaches `floor` (divisor at least 1).
double _part(const std::vector<Clip>& block, const Etiquettes& labels, double floor = PLANCHER_SIGNE);

// Local hour of a clip's date; 12 without a date.
int heure_locale(const Clip& clip);

// The moment's name; questions asked in order, so a lunch by the pool stays "Piscine".
std::string _nom_moment(const std::vector<Clip>& block, bool premier);

Sequences classer_voyage(const std::vector<Clip>& clips);

}  // namespace vireline::ostravel::projets
