/*
 * Turns flagged instants into merged time intervals, and cuts intervals out of pieces while
 * recording each cut in the caller's list.
 */
#include "ostravel/coupe/morceau.h"

#include <algorithm>

namespace vireline::ostravel::coupe {

std::vector<Intervalle> instants_en_intervalles(const std::vector<double>& instants, double marge) {
    std::vector<double> tries = instants;
    // Sorting first lets each interval be compared with the last one only. With a margin of 0.25,
    // instants 1.0 and 1.25 give [0.75, 1.5] and [1.0, 1.75], merged into [0.75, 1.75].
    std::sort(tries.begin(), tries.end());
    std::vector<Intervalle> intervalles;
    for (double t : tries) {
        const Intervalle nouveau{t - marge, t + PAS_MESURE + marge};
        if (!intervalles.empty() && nouveau.debut <= intervalles.back().fin) {
            intervalles.back().fin = std::max(intervalles.back().fin, nouveau.fin);
        } else {
            intervalles.push_back(nouveau);
        }
    }
    return intervalles;
}

std::vector<Morceau> soustraire(const std::vector<Morceau>& morceaux, const std::vector<Intervalle>& intervalles,
                                const std::string& raison, std::vector<Chute>& chutes) {
    std::vector<Morceau> resultat;
    for (const Morceau& morceau : morceaux) {
        std::vector<Morceau> restes = {morceau};
        // Each interval cuts only what the earlier ones left, so overlapping intervals do not list
        // the same stretch twice. Removing [3, 4] from [0, 10] leaves [0, 3] and [4, 10].
        for (const Intervalle& iv : intervalles) {
            std::vector<Morceau> suivants;
            for (const Morceau& m : restes) {
                if (iv.fin <= m.debut || iv.debut >= m.fin) {
                    suivants.push_back(m);
                    continue;
                }
                if (iv.debut > m.debut) suivants.push_back({m.debut, iv.debut});
                chutes.push_back({{std::max(m.debut, iv.debut), std::min(m.fin, iv.fin)}, raison});
                if (iv.fin < m.fin) suivants.push_back({iv.fin, m.fin});
            }
            restes = std::move(suivants);
        }
        resultat.insert(resultat.end(), restes.begin(), restes.end());
    }
    return resultat;
}

}  // namespace vireline::ostravel::coupe
