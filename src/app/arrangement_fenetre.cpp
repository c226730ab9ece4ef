/*
 * Connects the window to the shoot catalogue and the arrangement code, converting their types to
 * TypeTournage so that its callers handle just a key and a name.
 */
#include "app/arrangement_fenetre.h"

#include "derush/arrangement.h"
#include "derush/rangement_sequences.h"
#include "ostravel/projets/catalogue.h"

namespace vireline::app {

namespace projets = ostravel::projets;

const std::vector<TypeTournage>& types_proposes() {
    // Filled once, on the first call; C++ makes this initialisation thread-safe, and the returned
    // reference stays valid until the program ends.
    static const std::vector<TypeTournage> types = [] {
        std::vector<TypeTournage> out;
        for (const auto& t : projets::CHOIX()) out.push_back({t.cle, t.nom});
        return out;
    }();
    return types;
}

std::optional<TypeTournage> arranger_lignes(std::vector<derush::LigneAnalyse>& rows,
                                            const std::optional<std::string>& type_force) {
    const auto type = derush::ranger_contenu(rows, type_force);
    if (!type) return std::nullopt;
    return TypeTournage{type->cle, type->nom};
}

std::filesystem::path ranger_par_sequence(const std::filesystem::path& root,
                                          const std::vector<derush::LigneAnalyse>& rows, std::ostream& out) {
    // The window does not move photos.
    return derush::move_by_sequence(root, rows, {}, out);
}

}  // namespace vireline::app
