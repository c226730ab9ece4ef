#include "ostravel/premiere/calques.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::premiere {

bool est_rec709(const std::filesystem::path& chemin) {
    const std::string nom = majuscules_ascii(chemin.filename().string());
    for (const char* prefixe : {"DJI_", "DJI-", "MAVIC", "AVATA"})
        if (nom.rfind(prefixe, 0) == 0) return true;
    return majuscules_ascii(chemin.parent_path().filename().string()).find("DRONE") != std::string::npos;
}

std::vector<std::pair<double, double>> segments(std::pair<double, double> entier,
                                                std::vector<std::pair<double, double>> epargnes) {
    std::sort(epargnes.begin(), epargnes.end());
    std::vector<std::pair<double, double>> morceaux;
    double curseur = entier.first;
    for (const auto& [debut, fin] : epargnes) {
        if (fin <= curseur) continue;
        if (debut > curseur) morceaux.emplace_back(curseur, debut - curseur);
        curseur = std::max(curseur, fin);
    }
    if (curseur < entier.second) morceaux.emplace_back(curseur, entier.second - curseur);
    return morceaux;
}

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
    return document.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace vireline::ostravel::premiere
