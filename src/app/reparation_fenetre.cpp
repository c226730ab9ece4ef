#include "app/reparation_fenetre.h"

#include "ostravel/reparation/reparer_mov.h"

namespace vireline::app {

std::vector<nlohmann::json> reparer_avant_analyse(const std::filesystem::path& root,
                                                  const ProgressionReparation& progress) {
    namespace rm = ostravel::reparation;
    // Nothing to repair (the usual case): no tool check, no progress.
    if (rm::a_reparer(root).empty()) return {};
    std::vector<nlohmann::json> results;
    for (const auto& r : rm::reparer_dossier(root, progress)) results.push_back(rm::en_json(r));
    return results;
}

}  // namespace vireline::app
