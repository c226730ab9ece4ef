#pragma once
// Slowing the 50 fps B-rolls to 50 %. No Resolve build measured up to 21.0.4.5 has a speed
// call on timeline items, and writing a speed as a property answers False; a speed counts only
// where the call exists and a read-back shows it applied. Every other target stays at 100 %
// and is named, so the editor knows which shots to slow by hand.

#include <string>
#include <vector>

#include "ostravel/montage/pose.h"

namespace vireline::ostravel::montage {

inline constexpr double RALENTI_SOURCE = 50.0;  // clip rate at which a B-roll is slowed

struct Ralentis {
    int appliques = 0;                   // slowed and read back at 50 %
    std::vector<std::string> a_la_main;  // clip names left at 100 %
    bool appel_absent = false;           // this Resolve has no speed call
};

// `cibles`: the placed B-roll items whose clip runs at 50 fps (identifiers and names). Works
// from the last to the first, re-reading track 1 before each, so that a ripple never moves an
// item still to be handled. Raises MontageImpossible when items vanish from track 1.
Ralentis ralentir_brolls(const resolve::Timeline& timeline, const std::vector<Pose>& cibles,
                         const std::vector<std::string>& noms);

// True when an item's clip rate makes it a target.
bool cadence_a_ralentir(double fps_source);

}  // namespace vireline::ostravel::montage
