/*
 * Applies the trimming rules one after another, each subtracting its spans from the pieces the
 * previous one left and recording them as offcuts with a reason. The failed ends go first, and a
 * speech stops there. Other shots also lose their bad movements, then pieces that have become too
 * short.
 */
#include "ostravel/coupe/decouper.h"

#include <algorithm>

#include "ostravel/coupe/bornes.h"
#include "ostravel/coupe/mouvements.h"

namespace vireline::ostravel::coupe {

namespace {

// Pieces are put back in time order, while offcuts stay in the order the rules produced them.
Decoupe resultat(std::vector<Morceau> morceaux, std::vector<Chute> chutes) {
    std::sort(morceaux.begin(), morceaux.end(), [](const Morceau& a, const Morceau& b) { return a.debut < b.debut; });
    // The tolerance keeps an offcut of exactly CHUTE_MINIMALE out despite rounding of the bounds.
    std::erase_if(chutes, [](const Chute& c) { return c.morceau.duree() <= CHUTE_MINIMALE + 1e-9; });
    return {std::move(morceaux), std::move(chutes)};
}

}  // namespace

Decoupe decouper(const std::vector<Mesure>& mesures, double duree, bool broll, bool parole) {
    if (duree <= 0.0) return {};
    // Too few measurements to judge: the shot is kept whole, with no offcut.
    if (mesures.size() < 4) return {{{0.0, duree}}, {}};

    std::vector<Chute> chutes;
    std::vector<Morceau> morceaux = {{0.0, duree}};
    const Bornes bornes = bornes_utilisables(mesures, duree);
    morceaux = soustraire(morceaux, {{0.0, bornes.debut}, {bornes.fin, duree}}, RAISON_BOUTS, chutes);
    // A cut in the middle of a speech would chop a sentence: only its failed ends go.
    if (parole) return resultat(std::move(morceaux), std::move(chutes));

    morceaux = soustraire(morceaux, images_filees(mesures), RAISON_FILE, chutes);
    morceaux = soustraire(morceaux, mouvements_brusques(mesures), RAISON_BRUSQUE, chutes);
    morceaux = soustraire(morceaux, allers_retours(mesures), RAISON_ALLER_RETOUR, chutes);
    // This rule looks at the current pieces as well as the measurements, so it has to follow the
    // other subtractions.
    if (broll) morceaux = soustraire(morceaux, moities_statiques(morceaux, mesures), RAISON_STATIQUE, chutes);

    std::vector<Morceau> gardes;
    for (const Morceau& m : morceaux) {
        // The comparison is strict: a piece of exactly GARDE_MINIMALE is kept.
        if (m.duree() < GARDE_MINIMALE) {
            chutes.push_back({m, RAISON_COURT});
        } else {
            gardes.push_back(m);
        }
    }
    return resultat(std::move(gardes), std::move(chutes));
}

Decoupe decouper_plan(const std::string& chemin, double duree, bool broll, bool parole) {
    if (duree <= GARDE_MINIMALE) {
        if (duree > 0.0) return {{{0.0, duree}}, {}};
        return {};
    }
    return decouper(profil(chemin), duree, broll, parole);
}

}  // namespace vireline::ostravel::coupe
