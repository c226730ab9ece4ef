/*
 * Finds how much of a shot's two ends to drop. Medians of blur and movement over the middle
 * measurements set the reference, then one scan from each end stops at the first acceptable
 * measurement. A bad stretch further inside is therefore left alone.
 */
#include "ostravel/coupe/bornes.h"

#include <algorithm>

#include "ostravel/coupe/morceau.h"
#include "ostravel/fondation/statistiques.h"

namespace vireline::ostravel::coupe {

Bornes bornes_utilisables(const std::vector<Mesure>& mesures, double duree) {
    const std::size_t n = mesures.size();
    if (n < 4 || duree <= 0.0) return {0.0, duree, 0.0, 0.0, duree > 0.0};

    // References from the core only: a very blurry head must not pull the median up and get
    // itself accepted.
    const std::size_t m = std::max<std::size_t>(1, n / 5);
    // With 20 measurements, 4 are set aside at each end and the medians use the middle 12.
    auto debut_coeur = mesures.begin() + static_cast<std::ptrdiff_t>(m);
    auto fin_coeur = mesures.end() - static_cast<std::ptrdiff_t>(m);
    if (debut_coeur >= fin_coeur) {
        debut_coeur = mesures.begin();
        fin_coeur = mesures.end();
    }
    std::vector<double> flous, mouvements;
    for (auto it = debut_coeur; it != fin_coeur; ++it) {
        flous.push_back(it->flou);
        mouvements.push_back(it->mouvement);
    }
    const double flou_ref = fondation::mediane(flous);
    const double mouvement_ref = fondation::mediane(mouvements);
    // Luminance has absolute limits, while blur and movement are relative to the core. A zero
    // median switches its test off, since any positive value would exceed it.
    auto mauvaise = [&](const Mesure& x) {
        return x.luminance < NOIR || x.luminance > BLANC || (flou_ref > 0.0 && x.flou > flou_ref * FLOU_TOLERE) ||
               (mouvement_ref > 0.0 && x.mouvement > mouvement_ref * SECOUSSE_TOLEREE);
    };

    const double limite = duree * PART_MAXIMALE;
    double debut = 0.0;
    for (const Mesure& x : mesures) {
        if (x.temps > limite || !mauvaise(x)) break;
        // A bad measurement condemns the whole step that follows it, so the usable part starts one
        // step later.
        debut = x.temps + PAS_MESURE;
    }
    double fin = duree;
    for (auto it = mesures.rbegin(); it != mesures.rend(); ++it) {
        if (it->temps < duree - limite || !mauvaise(*it)) break;
        fin = it->temps;
    }
    // The head step can overshoot the duration and the two cuts can cross; clamping in this order
    // keeps 0 <= debut <= fin.
    debut = std::min(debut, duree);
    fin = std::max(fin, debut);
    return {debut, fin, debut, std::max(0.0, duree - fin), fin - debut >= GARDE_MINIMALE};
}

}  // namespace vireline::ostravel::coupe
