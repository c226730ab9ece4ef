#pragma once
// Analysing one clip, as a worker process does it: duration probe, quality score, and the
// content reading when an image reader is available. Never raises.
//
// With a reader, the scoring's decode also hands over every still frame the content reading may
// look at (through a pipe, contenu_flux.h), so a clip is decoded once whatever is read on it.

#include <string>

#include "derush/ligne.h"

namespace vireline::derush {

// Where the content reading takes its frames.
enum class Saisie {
    une_passe,       // from the scoring's decode (what the workers do)
    image_par_image  // one ffmpeg grab per frame; kept to show that both give the same rows
};

// Whether the scoring's decode also leaves the clip's poster frame in the cache (affiche.h).
enum class Affiche { gardee, aucune };

LigneAnalyse analyser_clip(const std::string& path, Saisie saisie = Saisie::une_passe,
                           Affiche affiche = Affiche::gardee);

}  // namespace vireline::derush
