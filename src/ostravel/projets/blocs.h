#pragma once
// Splitting clips into time blocks: a gap longer than `gap` between two consecutive dated
// clips starts a new block. Shared by the wedding, trip and corporate sequencers.

#include <vector>

#include "ostravel/projets/catalogue.h"
#include "ostravel/projets/clip.h"

namespace vireline::ostravel::projets {

// Dated clips in date order (stable), split where the gap is strictly above `gap_s`; clips
// without a date go at the end of the last block, in input order; no dated clip at all gives
// one block of every clip in input order. No clip gives no block.
std::vector<std::vector<Clip>> _blocs(const std::vector<Clip>& clips, double gap_s = ECART_BLOC);

}  // namespace vireline::ostravel::projets
