#include "app/diagnostic.h"

#include <stdexcept>

#include "ostravel/apprentissage/modele.h"
#include "ostravel/coupe/verification.h"
#include "ostravel/ffmpeg.h"
#include "ostravel/resolve/diagnostic_lien.h"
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
        {"modèle de séquences de mariage", [] { ostravel::apprentissage::modele_mariage(); }},
        {"découpe des plans (mesure et règles)", [] { ostravel::coupe::verifier_decoupe(); }},
        {"lien Resolve", [] { ostravel::resolve::verifier_lien_resolve(ostravel::Environnement::courant()); }},
    };
}

}  // namespace vireline::app
