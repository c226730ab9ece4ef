/*
 * Builds the JSON text that names a sequence, its rate, its LUT and the stretches to cover; the
 * ordered object keeps the keys in the order they are set.
 */
#include "ostravel/premiere/calques.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

namespace vireline::ostravel::premiere {

std::string fichier_calques(const std::string& sequence, double cadence, const std::filesystem::path& lut,
                            const std::vector<std::pair<double, double>>& segments_debut_fin) {
    nlohmann::ordered_json document;
    document["sequence"] = sequence;
    document["fps"] = cadence;
    document["lut"] = lut.string();
    document["piste"] = 4;
    nlohmann::ordered_json liste = nlohmann::ordered_json::array();
    for (const auto& [debut, fin] : segments_debut_fin) {
        liste.push_back({std::round(debut * 1000.0) / 1000.0, std::round(fin * 1000.0) / 1000.0});
    }
    document["segments"] = liste;
    // Invalid UTF-8, which a name or path can hold, is replaced instead of making dump raise.
    return document.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace vireline::ostravel::premiere
