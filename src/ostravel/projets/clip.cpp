/*
 * Looks each wanted label up in the clip's map; an absent one changes nothing.
 */
#include "ostravel/projets/clip.h"

#include <algorithm>

namespace vireline::ostravel::projets {

double e(const Clip& clip, const std::vector<std::string>& labels) {
    double best = 0.0;
    for (const auto& label : labels) {
        auto it = clip.etiquettes.find(label);
        if (it != clip.etiquettes.end()) best = std::max(best, it->second);
    }
    return best;
}

// With food at 0.2 and table at 0.15 this gives 0.35, where e gives 0.2.
double somme(const Clip& clip, const std::vector<std::string>& labels) {
    double total = 0.0;
    for (const auto& label : labels) {
        auto it = clip.etiquettes.find(label);
        if (it != clip.etiquettes.end()) total += it->second;
    }
    return total;
}

}  // namespace vireline::ostravel::projets
