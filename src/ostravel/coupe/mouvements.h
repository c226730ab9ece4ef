#pragma once
// The interval producers of the trimming: smeared frames, sudden camera moves, the less steady
// leg of a back-and-forth, and the duller half of a long static B-roll. Each answers intervals
// (in seconds) to remove from the shot.

#include <vector>

#include "ostravel/coupe/mesure.h"
#include "ostravel/coupe/morceau.h"

namespace vireline::ostravel::coupe {

// Frames smeared by a whip: blur and image change both far above the shot's medians.
std::vector<Intervalle> images_filees(const std::vector<Mesure>& mesures);

// Slides much faster than the shot's own pace.
std::vector<Intervalle> mouvements_brusques(const std::vector<Mesure>& mesures);

enum class Axe { X, Y };

// One continuous camera move.
struct MouvementCamera {
    double debut = 0.0;  // seconds
    double fin = 0.0;
    Axe axe = Axe::X;
    int sens = 1;              // +1 or −1 along the axis
    double instabilite = 0.0;  // (deviation along the axis + drift across it) / |mean speed|
    double duree() const { return fin - debut; }
};

std::vector<MouvementCamera> mouvements_camera(const std::vector<Mesure>& mesures);

// For each back-and-forth, the less steady of its two legs (with a margin).
std::vector<Intervalle> allers_retours(const std::vector<Mesure>& mesures);

// The less lively half of every static piece of at least STATIQUE_LONG (B-roll shots only).
std::vector<Intervalle> moities_statiques(const std::vector<Morceau>& morceaux, const std::vector<Mesure>& mesures);

}  // namespace vireline::ostravel::coupe
