// Which calls each simulated object offers: those the README of the simulated build lists
// (appels_par_version.cpp). A name missing there is absent (a call raises "no attribute",
// dir() leaves it out) even when a handler exists.

#include "ostravel/resolve/appels_par_version.h"
#include "ostravel/resolve/simulateur_objets.h"

namespace vireline::ostravel::resolve::sim {

bool methode_offerte(const EtatSimulateur& e, const std::string& type, const std::string& methode) {
    return appel_documente(e.version(), type, methode);
}

std::vector<std::string> methodes_offertes(const EtatSimulateur& e, const std::string& type) {
    return appels_de(e.version(), type);
}

std::vector<int> version_en_nombres(const std::string& texte) {
    std::vector<int> out = resolve::version_en_nombres(texte);
    if (out.empty()) out = {21, 0, 4};
    while (out.size() < 4) out.push_back(0);
    return out;
}

}  // namespace vireline::ostravel::resolve::sim
