#pragma once
// The shots of the open timeline as the colour passes see them: every item of every video
// track whose source is a picture file on disk, with where it sits in its file; the others
// are set aside with the reason.

#include <cstdint>
#include <string>
#include <vector>

#include "ostravel/resolve/api.h"

namespace vireline::ostravel::couleur {

struct PlanColo {
    resolve::TimelineItem it;
    std::string uid, nom, chemin;
    std::int64_t start = 0;  // first timeline frame
    // The used part of the file, in seconds from its first frame (the source-time helper:
    // the clip's own rate, retimed items).
    double debut_s = 0, fin_s = 0;
};

struct PlanEcarte {
    std::string nom, raison;
};

struct PlansTimeline {
    std::vector<PlanColo> plans;      // tracks from 1 upwards, items in track order
    std::vector<PlanEcarte> ecartes;  // titles, generators, compound clips, sound, stills, offline
};

PlansTimeline plans_de(const resolve::Timeline& timeline, double fps);

// Names of adjustment clips (or items without a media-pool item) that carry a LUT on a node:
// converting every shot under them would convert twice.
std::vector<std::string> conversion_deja_posee(const resolve::Timeline& timeline);

}  // namespace vireline::ostravel::couleur
