#pragma once
// Colouring and marking what was placed: each section in its colour with a marker at its first
// shot, and the timeline of removed pieces, each coloured and marked with its reason.

#include <string>
#include <vector>

#include "ostravel/montage/pose.h"
#include "ostravel/montage/section.h"

namespace vireline::ostravel::montage {

// The items really placed for one section, in order.
struct SectionPlacee {
    Section section;
    std::vector<Pose> poses;
};

// Colours every item of each placed section (its colour, or PALETTE by its position among the
// placed sections) and marks the first item of those with a marker flag. Items are found again
// on track 1 by identifier. Gives the number of markers Resolve accepted.
int habiller(const resolve::Timeline& timeline, const std::vector<SectionPlacee>& placees);

// Colour of the n-th placed section.
std::string couleur_placee(const Section& section, std::size_t n);

struct TimelineChutes {
    std::string nom;  // empty when no timeline could be made
    int placees = 0;
};

// A timeline "{base} — chutes" (or its first free "(n)" form) holding the removed pieces end
// to end, each coloured by its reason and marked with it (the note names the clip). The
// assembled timeline is made current again by the caller.
TimelineChutes _timeline_des_chutes(const resolve::Project& projet, const resolve::MediaPool& pool,
                                    const std::string& base, const std::string& cadence, double fps_timeline,
                                    std::vector<Plan> chutes);

}  // namespace vireline::ostravel::montage
