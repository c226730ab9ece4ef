#include "app/diagnostic.h"

#include <stdexcept>

#include "ostravel/ffmpeg.h"
#include "ostravel/vision/moteur.h"
#include "ostravel/visages/modeles.h"
#include "ostravel/visages/session.h"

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
        {"lecture du contenu des images (sans pose du corps ni repères des yeux : aucun modèle)",
         [] { ostravel::vision::lecteur_requis(); }},
        {"visages (détection et empreintes)", [] {
             const auto jeu = ostravel::visages::jeu_modeles(ostravel::Environnement::courant());
             ostravel::visages::session(jeu.detecteur);
             ostravel::visages::session(jeu.empreinte.onnx);
         }},
    };
}

}  // namespace vireline::app
