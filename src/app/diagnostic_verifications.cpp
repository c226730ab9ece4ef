/*
 * Lists the checks that run the real transcription and face code on a clip, each giving back one
 * line of text for the report.
 */
#include "app/diagnostic.h"

#include <fmt/format.h>

#include "ostravel/parole/moteur_du_processus.h"
#include "ostravel/parole/phrases.h"
#include "ostravel/visages/plan.h"

namespace vireline::app {

// The end-to-end checks on a clip, in order: transcription (it needs only the tools), then faces.
std::vector<VerificationClip> verifications_clip() {
    return {
        {"transcription",
         [](const std::string& fichier) {
             // The engine is passed as a function, so it is obtained when phrases asks for it and
             // not before.
             const auto resultat = ostravel::parole::phrases(
                 fichier, []() -> ostravel::parole::MoteurParole& { return ostravel::parole::moteur_du_processus(); },
                 ostravel::parole::OptionsTranscription{});
             // front() is undefined on an empty list, hence the dash when no phrase was found.
             return fmt::format("transcription : {} phrases, première : {}", resultat.phrases.size(),
                                resultat.phrases.empty() ? std::string("—") : resultat.phrases.front().texte);
         },
         {COMPOSANT_OUTILS}},
        {"visages",
         [](const std::string& fichier) {
             const auto visages = ostravel::visages::visages_du_plan(fichier, 1.0, 3.0, 2);
             return fmt::format("visages : {} empreintes sur 2 images", visages.size());
         }},
    };
}

}  // namespace vireline::app
