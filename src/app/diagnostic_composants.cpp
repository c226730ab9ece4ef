#include "app/diagnostic.h"

#include <stdexcept>

#include "ostravel/apprentissage/modele.h"
#include "ostravel/beat/detect.h"
#include "ostravel/coupe/verification.h"
#include "ostravel/ffmpeg.h"
#include "ostravel/resolve/diagnostic_lien.h"
#include "ostravel/reparation/reparer_mov.h"
#include "ostravel/vision/moteur.h"
#include "ostravel/visages/modeles.h"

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
        // Said rather than hidden: the content columns of raised arms and closed eyes stay at 0.
        {"pose du corps et repères des yeux : aucun modèle ici, ni bras levés ni yeux fermés", [] {}},
        {"modèle de séquences de mariage", [] { ostravel::apprentissage::modele_mariage(); }},
        {"découpe des plans (mesure et règles)", [] { ostravel::coupe::verifier_decoupe(); }},
        // The face models are fetched on first use; the face check on a clip loads them.
        {"visages (détection et empreintes)", [] {
             const auto env = ostravel::Environnement::courant();
             ostravel::visages::jeu_modeles(env);
             ostravel::visages::source_modeles(env);
         }},
        {"lien Resolve", [] { ostravel::resolve::verifier_lien_resolve(ostravel::Environnement::courant()); }},
        {"réparation des enregistrements interrompus", [] { ostravel::reparation::verifier_outils(); }},
        {"détection du tempo", [] { ostravel::beat::check_beat_engine(); }},
    };
}

}  // namespace vireline::app
