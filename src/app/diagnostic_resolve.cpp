/*
 * Checks the running Resolve and turns the result into printed lines and an exit status. The
 * arguments are read first, then the connection, the checks and the optional trial fill one
 * report, which is printed last.
 */
#include <ostream>

#include "app/diagnostic.h"
#include "ostravel/resolve/compatibilite.h"
#include "ostravel/resolve/connexion.h"

namespace vireline::app {

namespace resolve = ostravel::resolve;

resolve::BilanResolve bilan_resolve(bool essai) {
    resolve::Resolve r;
    try {
        // Not started here: the check reads the Resolve the editor runs.
        r = resolve::joindre_resolve(false, resolve::connecteur_par_defaut());
    } catch (const std::exception& e) {
        // A failed connection becomes a report like another, so the caller has a single path to
        // print.
        return resolve::resolve_introuvable(e.what());
    }
    resolve::BilanResolve bilan = resolve::verifier_resolve(r);
    if (essai && bilan.prise_en_charge) {
        try {
            resolve::essayer_projet_jetable(r, bilan);
        } catch (const std::exception& e) {
            // The trial's exception is kept as one more line, so the checks already made are still
            // reported.
            bilan.essai.push_back(std::string("essai interrompu : ") + e.what());
        }
    }
    return bilan;
}

int diagnostic_resolve(const std::vector<std::string>& arguments, std::ostream& out) {
    bool essai = false;
    for (const auto& a : arguments) {
        if (a == "resolve") continue;
        if (a == "--essai") {
            essai = true;
            continue;
        }
        out << "diagnostic resolve : argument inconnu « " << a << " » (seul « --essai » est accepté)" << std::endl;
        // Status 2 is returned before any connection is tried.
        return 2;
    }
    const resolve::BilanResolve bilan = bilan_resolve(essai);
    for (const auto& ligne : resolve::lignes_bilan(bilan)) out << ligne << std::endl;
    return bilan.trouve && bilan.prise_en_charge ? 0 : 1;
}

}  // namespace vireline::app
