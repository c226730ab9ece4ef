#pragma once
// The coherent grade (the module `colo_coherente`): every filmed shot of the open timeline
// brought to one white balance, exposure, contrast and saturation, log shots through their
// conversion LUT; shots whose path holds the warm word get a sunset look. Recorded in the same
// state as the other passes, so `annuler` undoes it too.

#include <string>

#include <nlohmann/json.hpp>

#include "ostravel/couleur/colo.h"

namespace vireline::ostravel::couleur {

// `chaud`: word of the paths of the log shots to warm (empty: none); `depuis`: only items
// starting at or after this many seconds from the timeline's start are changed (the targets
// are computed over every shot).
nlohmann::json uniformiser(const resolve::Resolve& resolve, const std::string& chaud, double depuis_s,
                           const ProgressionColo& progression, const OptionsColo& options = {});
nlohmann::json uniformiser(const std::string& chaud, double depuis_s, const ProgressionColo& progression);

}  // namespace vireline::ostravel::couleur
