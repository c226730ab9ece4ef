#include "ostravel/reparation/echantillon.h"

#include "ostravel/fondation/octets_be.h"

namespace vireline::ostravel::reparation {

std::optional<std::string_view> boite_dans(std::string_view description, std::string_view nom) {
    // The entry's fixed fields differ by media kind and version: the box is found by its name,
    // then checked by the size before it.
    for (std::size_t p = description.find(nom, 12); p != std::string_view::npos; p = description.find(nom, p + 1)) {
        if (p < 4) continue;
        const std::uint32_t taille = fondation::lire_be32(description, p - 4);
        if (taille < 8 || taille > description.size() - (p - 4)) continue;
        return description.substr(p + 4, taille - 8);
    }
    return std::nullopt;
}

}  // namespace vireline::ostravel::reparation
