#pragma once
// The rate of an assembled timeline (Resolve and Premiere alike) and what the summary says of it:
// the rate chosen, why, and every clip that will be conformed to it.

#include <string>
#include <vector>

#include "ostravel/fondation/temps.h"
#include "ostravel/resolve/api.h"

namespace vireline::ostravel::montage {

// The pool clips as the choice sees them: picture clips only (a sound file takes the project's
// rate as its "FPS"), at "FPS" for "Frames" ÷ "FPS" seconds.
std::vector<fondation::ClipACadencer> clips_a_cadencer(const std::vector<resolve::MediaPoolItem>& items);

// `demandee` above 0 wins ("cadence demandée"); otherwise fondation::choisir_cadence_timeline.
fondation::ChoixCadence cadence_du_montage(const std::vector<fondation::ClipACadencer>& clips, double demandee);

// "Timeline à 25 i/s : <why>. Conformés à 25 i/s : a.mp4 (50 i/s), …": a remark of the summary
// whenever a clip is conformed, a line of the beat montage's and the multicam's progress always.
std::string remarque_cadence(const fondation::ChoixCadence& choix);

}  // namespace vireline::ostravel::montage
