#include "app/diagnostic.h"

#include <fmt/format.h>

#include "ostravel/visages/plan.h"

namespace vireline::app {

// The end-to-end checks on a clip, in order: transcription, then faces.
std::vector<VerificationClip> verifications_clip() {
    return {
        {"visages", [](const std::string& fichier) {
             const auto visages = ostravel::visages::visages_du_plan(fichier, 1.0, 3.0, 2);
             return fmt::format("visages : {} empreintes sur 2 images", visages.size());
         }},
    };
}

}  // namespace vireline::app
