#pragma once
// What the trimming decided for a whole shot, as the Resolve assembly and the Premiere export
// both place it: whole, trimmed into its kept pieces, or set aside (nothing kept).

#include <vector>

#include "ostravel/coupe/morceau.h"

namespace vireline::ostravel::coupe {

enum class Verdict { entier, rogne, ecarte };

// A single kept piece this close to the whole shot is the whole shot.
inline constexpr double TOLERANCE_ENTIER_S = 0.05;

Verdict verdict(const Decoupe& decoupe, double duree_s);

// The removed pieces in order of their start, as they are laid on the offcuts timeline.
std::vector<Chute> chutes_dans_l_ordre(const Decoupe& decoupe);

}  // namespace vireline::ostravel::coupe
