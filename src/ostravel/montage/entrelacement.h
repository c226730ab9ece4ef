#pragma once
// The conference interleave: audience and B-roll footage placed between the speakers'
// passages by shooting time, so that every change of speaker has some mix before it.

#include <map>
#include <string>
#include <vector>

#include "ostravel/montage/section.h"

namespace vireline::ostravel::montage {

// At least one audience section and at least two passages (sections with no mix category).
bool est_conference(const std::vector<Section>& sections);

// Shooting time in seconds by clip path text; a clip absent from the map has no known time.
using HeuresDeTournage = std::map<std::string, double>;

// The sections reordered: for each gap between passages its mix clips (by MIX category, then
// time), one section per category present, then the next passage coloured by its position.
// A mix clip without a time takes the latest known time of its own section (so it follows its
// section's dated clips); when its section has none, it goes after the last passage. A passage
// without any dated clip starts where the previous one starts. The result never depends on
// anything but the arguments.
std::vector<Section> entrelacer(const std::vector<Section>& sections, const HeuresDeTournage& heures);

}  // namespace vireline::ostravel::montage
