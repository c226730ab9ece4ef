#pragma once
// Pieces filmed at the floor or the ceiling, judged on the content survey of the clip (two
// frames a second, made by the image-content module). The whole piece is judged, never single
// frames: a passing foot must not rescue a shot of tiles.

#include <vector>

#include "ostravel/contenu/contenu_regards.h"
#include "ostravel/coupe/morceau.h"

namespace vireline::ostravel::coupe {

// One surveyed frame of a clip (instant, suspect, face seen), as `contenu::regards` gives it.
using Regard = contenu::Regard;

// The pieces that are not floor or ceiling, in order. Pieces without survey entries are kept.
std::vector<Morceau> sans_sol_ni_plafond(const std::vector<Morceau>& morceaux, const std::vector<Regard>& regards);

// Applies the rule to a trimming result: each dropped piece becomes an offcut with RAISON_SOL.
void retirer_sol_et_plafond(Decoupe& decoupe, const std::vector<Regard>& regards);

}  // namespace vireline::ostravel::coupe
