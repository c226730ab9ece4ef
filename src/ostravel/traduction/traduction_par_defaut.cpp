/*
 * Builds the Apertium translator for a language pair, and rewraps a failure to construct it as the
 * message for the user, keeping the reason inside.
 */
#include "ostravel/traduction/traduction_par_defaut.h"

#include <stdexcept>

#include "ostravel/traduction/apertium.h"

namespace vireline::ostravel::traduction {

std::unique_ptr<Traducteur> traducteur_par_defaut(const std::string& source, const std::string& cible) {
    try {
        return std::make_unique<TraducteurApertium>(source, cible);
    } catch (const std::exception& e) {
        throw std::runtime_error(traduction_indisponible(source, cible, e.what()));
    }
}

}  // namespace vireline::ostravel::traduction
