#include "app/diagnostic.h"

#include <stdexcept>

#include "ostravel/beat/detect.h"
#include "ostravel/ffmpeg.h"
#include "ostravel/vision/moteur.h"

namespace vireline::app {

// One line per component, in the order of the groups: image content and trimming; assembly,
// colour, audio, speech, people, conference; speech engines; beat detection, cutters,
// multicam, subtitles.
std::vector<ComposantDiagnostic> composants_diagnostic() {
    return {
        {"outils ffmpeg et ffprobe", [] {
             ostravel::find_tool("ffmpeg");
             ostravel::find_tool("ffprobe");
         }},
        {"lecture du contenu des images", [] { ostravel::vision::lecteur_requis(); }},
        {"détection du tempo", [] { ostravel::beat::check_beat_engine(); }},
    };
}

}  // namespace vireline::app
