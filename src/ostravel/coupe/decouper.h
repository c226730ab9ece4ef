#pragma once
// Trimming a shot down to the pieces worth editing. Every instant is compared with the shot's own
// median, so a shot blurry throughout keeps its length while a sharp shot with a blurry start
// is trimmed. Every removed piece is returned as an offcut with its reason.

#include <string>
#include <vector>

#include "ostravel/coupe/mesure.h"
#include "ostravel/coupe/morceau.h"

namespace vireline::ostravel::coupe {

// The rules alone, on measurements of a shot `duree` seconds long. `broll`: the shot shows
// nobody; `parole`: the shot is a speech (only its failed ends go).
Decoupe decouper(const std::vector<Mesure>& mesures, double duree, bool broll = false, bool parole = false);

// Measures the clip (whole) and applies the rules. Shots of GARDE_MINIMALE or shorter are kept
// whole without being measured. ffmpeg missing raises FFmpegNotFoundError.
Decoupe decouper_plan(const std::string& chemin, double duree, bool broll = false, bool parole = false);

}  // namespace vireline::ostravel::coupe
