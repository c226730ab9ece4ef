/*
 * Finds the stretches of a shot to cut, by four independent rules. The smear and sudden-move rules
 * compare samples with the shot's own medians and pass the flagged times to
 * instants_en_intervalles. The back-and-forth rule compares neighbouring moves, which
 * mouvements_camera groups from samples in time order and fermer summarises. The static rule works
 * on given pieces and answers half of one.
 */
#include "ostravel/coupe/mouvements.h"

#include <algorithm>
#include <cmath>

#include "ostravel/fondation/statistiques.h"

namespace vireline::ostravel::coupe {

namespace {

struct Composantes {
    double le_long = 0.0;
    double en_travers = 0.0;
};

Composantes selon(const Mesure& m, Axe axe) {
    return axe == Axe::X ? Composantes{m.vx, m.vy} : Composantes{m.vy, m.vx};
}

// The group must not be empty, since its size is a divisor and both its ends are read. The axis is
// the one with the larger mean slide, X on a tie. Speeds of 0.1 and 0.3 along it with no drift
// have mean 0.2 and deviation 0.1, so the instability is 0.5.
MouvementCamera fermer(const std::vector<Mesure>& membres) {
    const double n = static_cast<double>(membres.size());
    double somme_x = 0.0, somme_y = 0.0;
    for (const Mesure& m : membres) {
        somme_x += m.vx;
        somme_y += m.vy;
    }
    const Axe axe = std::fabs(somme_x / n) >= std::fabs(somme_y / n) ? Axe::X : Axe::Y;
    double moyenne = 0.0, derive = 0.0;
    for (const Mesure& m : membres) {
        const Composantes c = selon(m, axe);
        moyenne += c.le_long;
        derive += std::fabs(c.en_travers);
    }
    moyenne /= n;
    derive /= n;
    double variance = 0.0;
    for (const Mesure& m : membres) variance += std::pow(selon(m, axe).le_long - moyenne, 2);
    const double ecart_type = std::sqrt(variance / n);
    // The move starts one sampling step before its first sample: samples at 1.0, 1.25 and 1.5 span
    // 0.75 to 1.5, just the 0.75 s that allers_retours asks of a leg. The 1e-6 floor avoids
    // dividing by a zero mean.
    return {membres.front().temps - PAS_MESURE, membres.back().temps, axe, moyenne > 0.0 ? 1 : -1,
            (ecart_type + derive) / std::max(std::fabs(moyenne), 1e-6)};
}

}  // namespace

std::vector<Intervalle> images_filees(const std::vector<Mesure>& mesures) {
    std::vector<double> flous, mouvements;
    for (const Mesure& m : mesures) {
        flous.push_back(m.flou);
        mouvements.push_back(m.mouvement);
    }
    const double flou_ref = fondation::mediane(flous);
    const double mouvement_ref = fondation::mediane(mouvements);
    std::vector<double> instants;
    // A zero median would make its threshold zero, which every sample reaches, so nothing is
    // flagged then. Medians of 4 for blur and 3 for change require 5.4 and 6.
    if (flou_ref > 0.0 && mouvement_ref > 0.0) {
        for (const Mesure& m : mesures) {
            if (m.flou >= flou_ref * FLOU_FILE && m.mouvement >= mouvement_ref * MOUVEMENT_FILE) {
                instants.push_back(m.temps);
            }
        }
    }
    return instants_en_intervalles(instants, MARGE_FILE);
}

std::vector<Intervalle> mouvements_brusques(const std::vector<Mesure>& mesures) {
    std::vector<double> vitesses;
    for (const Mesure& m : mesures) vitesses.push_back(vitesse(m));
    // The floor spares calm shots: a median of 0.05 would give 0.15, so 0.35 applies, while a
    // median of 0.2 gives 0.6.
    const double seuil = std::max(BRUSQUE_MIN, BRUSQUE_FACTEUR * fondation::mediane(vitesses));
    std::vector<double> instants;
    for (const Mesure& m : mesures) {
        if (vitesse(m) > seuil) instants.push_back(m.temps);
    }
    return instants_en_intervalles(instants, MARGE_FILE);
}

std::vector<MouvementCamera> mouvements_camera(const std::vector<Mesure>& mesures) {
    // Two still sentinels close the last move and give the last measurement a successor.
    std::vector<Mesure> suite = mesures;
    const Mesure sentinelle{1e9, 0.0, 0.0, 128.0, 0.0, 0.0};
    suite.push_back(sentinelle);
    suite.push_back(sentinelle);

    std::vector<MouvementCamera> mouvements;
    std::vector<Mesure> en_cours;
    for (std::size_t i = 0; i + 1 < suite.size(); ++i) {
        // A single slow sample inside a move does not split it.
        if (vitesse(suite[i]) > EN_MOUVEMENT || (!en_cours.empty() && vitesse(suite[i + 1]) > EN_MOUVEMENT)) {
            en_cours.push_back(suite[i]);
        } else if (!en_cours.empty()) {
            // Two slow samples in a row end the move, and neither belongs to it.
            mouvements.push_back(fermer(en_cours));
            en_cours.clear();
        }
    }
    return mouvements;
}

std::vector<Intervalle> allers_retours(const std::vector<Mesure>& mesures) {
    const auto mouvements = mouvements_camera(mesures);
    std::vector<Intervalle> intervalles;
    std::size_t i = 0;
    while (i + 1 < mouvements.size()) {
        const MouvementCamera& aller = mouvements[i];
        const MouvementCamera& retour = mouvements[i + 1];
        if (aller.axe == retour.axe && aller.sens != retour.sens && retour.debut - aller.fin <= ALLER_RETOUR_ECART &&
            aller.duree() >= ALLER_RETOUR_MIN && retour.duree() >= ALLER_RETOUR_MIN) {
            // On equal instability the second leg is the one removed.
            const MouvementCamera& perdant = aller.instabilite > retour.instabilite ? aller : retour;
            intervalles.push_back({perdant.debut - MARGE_FILE, perdant.fin + MARGE_FILE});
            // Both legs are used up, so a move cannot serve in two pairs.
            i += 2;
        } else {
            i += 1;
        }
    }
    return intervalles;
}

std::vector<Intervalle> moities_statiques(const std::vector<Morceau>& morceaux, const std::vector<Mesure>& mesures) {
    std::vector<Intervalle> intervalles;
    for (const Morceau& morceau : morceaux) {
        if (morceau.duree() < STATIQUE_LONG) continue;
        const double milieu = (morceau.debut + morceau.fin) / 2.0;
        std::size_t dedans = 0, immobiles = 0;
        std::vector<double> premiere, seconde;  // image change of each half
        for (const Mesure& m : mesures) {
            if (m.temps < morceau.debut || m.temps >= morceau.fin) continue;
            ++dedans;
            if (vitesse(m) < STATIQUE) ++immobiles;
            (m.temps < milieu ? premiere : seconde).push_back(m.mouvement);
        }
        // Without the zero test a piece with no samples would pass, as 0 < 0 is false. With 40
        // samples inside, at least 32 must be still.
        if (dedans == 0 || static_cast<double>(immobiles) < STATIQUE_PART * static_cast<double>(dedans)) continue;
        // On a tie the second half goes: a piece [10, 20] loses [15, 20].
        if (fondation::mediane(premiere) >= fondation::mediane(seconde)) {
            intervalles.push_back({milieu, morceau.fin});
        } else {
            intervalles.push_back({morceau.debut, milieu});
        }
    }
    return intervalles;
}

}  // namespace vireline::ostravel::coupe
