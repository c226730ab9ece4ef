#pragma once
// Wedding sequencing: the learned model gives each ground clip its phase; three rules settle
// what it has too few examples to tell (which side is getting ready, group photos within the
// cocktail, speeches).

#include <string>
#include <vector>

#include "ostravel/projets/clip.h"

namespace vireline::ostravel::apprentissage {
struct Modele;
struct Description;
}  // namespace vireline::ostravel::apprentissage

namespace vireline::ostravel::projets {

inline constexpr double MARGE_COTE = 1.2;        // one side must outweigh the other by this factor
inline constexpr int PERSONNES_GROUPE = 5;       // fewest persons on one frame for a group photo
inline constexpr double SEUIL_GROUPE = 0.3;      // group-photo labels must be strictly above this
inline constexpr int RAYON_LISSAGE = 3;          // clips on each side, for the group-photo vote
inline constexpr double SEUIL_MICRO = 0.3;       // microphone confidence that makes a speech
inline constexpr double DUREE_DISCOURS = 120.0;  // a clip this long without dancing is a speech
inline constexpr double SEUIL_DANSE = 0.3;       // dance confidence at which a long clip is not a speech

// Someone speaking before the guests: a visible microphone, or a long static take without dancing.
bool est_discours(const Clip& clip);

// Each answer follows the majority of its window (i − radius … i + radius, cut at the ends)
// unless its own answer is among the most frequent; ties go to the answer met first in the
// window. Judged on the answers before smoothing.
std::vector<std::string> _lisser(const std::vector<std::string>& answers, int radius = RAYON_LISSAGE);

// The model's view of one clip.
apprentissage::Description description_du_clip(const Clip& clip);

// `modele` replaces the packaged model when given. Drone clips are "Drone"; the model is not
// consulted when there is no ground clip.
Sequences classer_mariage(const std::vector<Clip>& clips, const apprentissage::Modele* modele = nullptr);

}  // namespace vireline::ostravel::projets
