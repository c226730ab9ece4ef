#pragma once
// The usable span of a shot: the failed beginning and end cut away, judged against the shot's
// own core so that a shot blurry from start to end keeps its length.

#include <vector>

#include "ostravel/coupe/mesure.h"

namespace vireline::ostravel::coupe {

struct Bornes {
    double debut = 0.0;        // first usable instant, seconds
    double fin = 0.0;          // last usable instant, seconds
    double coupe_tete = 0.0;   // seconds cut at the head
    double coupe_queue = 0.0;  // seconds cut at the tail
    bool utilisable = false;   // at least GARDE_MINIMALE remains
};

Bornes bornes_utilisables(const std::vector<Mesure>& mesures, double duree);

}  // namespace vireline::ostravel::coupe
