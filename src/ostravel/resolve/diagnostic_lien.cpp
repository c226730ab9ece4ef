/*
 * Tests the Resolve link in the order it is built, from interpreter to script to module, so the
 * error names the first step that fails.
 */
#include "ostravel/resolve/diagnostic_lien.h"

#include <stdexcept>

#include "ostravel/resolve/connexion.h"
#include "ostravel/resolve/pont.h"

namespace vireline::ostravel::resolve {

void verifier_lien_resolve(const fondation::Environnement& env) {
    if (simulateur_demande(env)) return;  // the in-memory Resolve needs nothing outside
    if (!trouver_python3(env))
        throw std::runtime_error("python3 introuvable : le lien avec DaVinci Resolve passe par Python 3.");
    if (!script_pont()) throw std::runtime_error("script du pont introuvable (data/resolve/pont_resolve.py).");
    try {
        // Opens the bridge for real and discards the result. Exceptions other than
        // ModuleIntrouvable pass through unchanged.
        ouvrir_pont(env, variables_scripting(env));
    } catch (const ModuleIntrouvable& e) {
        throw std::runtime_error(std::string("DaVinciResolveScript ne s'importe pas : ") + e.what());
    }
}

}  // namespace vireline::ostravel::resolve
