#include "app/reparation_fenetre.h"

namespace vireline::app {

std::vector<nlohmann::json> reparer_avant_analyse(const std::filesystem::path&, const ProgressionReparation&) {
    // The repair module is not part of this build: nothing is repaired.
    return {};
}

}  // namespace vireline::app
