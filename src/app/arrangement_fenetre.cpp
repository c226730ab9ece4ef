#include "app/arrangement_fenetre.h"

#include <algorithm>
#include <stdexcept>

namespace vireline::app {

const std::vector<TypeTournage>& types_proposes() {
    static const std::vector<TypeTournage> types = {
        {"mariage", "Mariage"},
        {"soiree", "Soirée / boîte de nuit"},
        {"concert", "Concert / live"},
        {"entreprise", "Corporate / réseaux sociaux"},
        {"immobilier", "Immobilier"},
        {"sport", "Sport"},
        {"evenement", "Événement / séminaire"},
        {"voyage", "Voyage / séjour"},
        {"conference", "Événement conférence"},
        {"court_metrage", "Court-métrage / clip"},
        {"generique", "Tournage (par sujet)"},
    };
    return types;
}

std::optional<TypeTournage> arranger_lignes(std::vector<derush::LigneAnalyse>&, const std::optional<std::string>&) {
    // No shoot-type classifier in this build: the window sorts by quality.
    return std::nullopt;
}

std::filesystem::path ranger_par_sequence(const std::filesystem::path&, const std::vector<derush::LigneAnalyse>&,
                                          std::ostream&) {
    throw std::runtime_error("Le rangement par séquence n'est pas disponible dans cette version.");
}

}  // namespace vireline::app
