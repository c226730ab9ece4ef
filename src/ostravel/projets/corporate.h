#pragma once
// Corporate sequencing: time blocks; the speech block found by its long shots full of people
// and its speaking clues, the first block as the arrival, meals at table, work by what it shows.

#include <vector>

#include "ostravel/projets/catalogue.h"
#include "ostravel/projets/clip.h"

namespace vireline::ostravel::projets {

inline constexpr double DISCOURS_LONG = 45.0;  // seconds: a long shot, for the speech block

const Etiquettes& INDICES_DISCOURS();
const Etiquettes& INDICES_REPAS();
const Etiquettes& ETIQUETTES_TRAVAIL();

// Speech score of one block: clues + 0.5 × long shots, when there are at least two long
// non-B-roll shots and the clues reach 0.3; else 0.
double score_discours(const std::vector<Clip>& block);

Sequences classer_corporate(const std::vector<Clip>& clips);

}  // namespace vireline::ostravel::projets
