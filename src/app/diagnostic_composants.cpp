#include "app/diagnostic.h"

#include <stdexcept>

#include "ostravel/apprentissage/modele.h"
#include "ostravel/beat/detect.h"
#include "ostravel/coupe/verification.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/modeles/modeles.h"
#include "ostravel/modeles/session.h"
#include "ostravel/reparation/reparer_mov.h"
#include "ostravel/resolve/diagnostic_lien.h"
#include "ostravel/vision/moteur.h"

namespace vireline::app {

void verifier_pose_et_reperes(const std::shared_ptr<ostravel::vision::LecteurImages>& lecteur) {
    using ostravel::vision::Requete;
    if (!lecteur) throw ComposantAbsent("aucun lecteur d'images : ni bras levés ni yeux fermés");
    std::string manques;
    for (Requete r : {Requete::pose, Requete::reperes}) {
        if (auto pourquoi = lecteur->sans_reponse(r)) manques += (manques.empty() ? "" : " ; ") + *pourquoi;
    }
    if (!manques.empty()) throw ComposantAbsent(manques);
}

// One line per component, in the order of the groups: image content and trimming; assembly,
// colour, audio, speech, people, conference; speech engines; beat detection, cutters,
// multicam, subtitles.
std::vector<ComposantDiagnostic> composants_diagnostic() {
    return {
        {COMPOSANT_OUTILS,
         [] {
             ostravel::fondation::find_tool("ffmpeg");
             ostravel::fondation::find_tool("ffprobe");
         }},
        {"lecture du contenu des images", [] { ostravel::vision::lecteur_requis(); }},
        // Said rather than hidden: without them the raised arms stay at 0 and the eyes open.
        {"pose du corps et repères des yeux", [] { verifier_pose_et_reperes(ostravel::vision::lecteur_actif()); }},
        {"modèle de séquences de mariage", [] { ostravel::apprentissage::modele_mariage(); }},
        {"découpe des plans (mesure et règles)", [] { ostravel::coupe::verifier_decoupe(); }},
        // Loaded as the face work loads them (fetched on first use), so that a failed download
        // is said here rather than at the first clip.
        {COMPOSANT_VISAGES,
         [] {
             const auto env = ostravel::fondation::Environnement::courant();
             const auto jeu = ostravel::modeles::jeu_modeles(env);
             const auto source = ostravel::modeles::source_modeles(env);
             ostravel::modeles::session(jeu.detecteur, source);
             ostravel::modeles::session(jeu.empreinte.onnx, source);
         }},
        {"lien Resolve",
         [] { ostravel::resolve::verifier_lien_resolve(ostravel::fondation::Environnement::courant()); }},
        {"réparation des enregistrements interrompus", [] { ostravel::reparation::verifier_outils(); }},
        {"détection du tempo", [] { ostravel::beat::check_beat_engine(); }},
    };
}

}  // namespace vireline::app
