/*
 * Drops whole pieces whose surveyed frames are at least half suspect and nearly faceless, either
 * as a plain filter or on a Decoupe.
 */
#include "ostravel/coupe/sol.h"

#include <algorithm>

namespace vireline::ostravel::coupe {

namespace {

bool sol_ou_plafond(const Morceau& morceau, const std::vector<Regard>& regards) {
    std::size_t entrees = 0, suspects = 0, visages = 0;
    for (const Regard& r : regards) {
        // The end is excluded, so a frame at the cut between two touching pieces counts for the
        // later one only.
        if (r.instant_s < morceau.debut || r.instant_s >= morceau.fin) continue;
        ++entrees;
        if (r.suspect) ++suspects;
        if (r.visage) ++visages;
    }
    // Of 4 entries, 2 suspects are enough, but one face saves the piece because 1 is not below
    // 0.8.
    const double n = static_cast<double>(entrees);
    return entrees > 0 && static_cast<double>(suspects) >= SOL_PART * n &&
           static_cast<double>(visages) < SOL_VISAGES * n;
}

}  // namespace

std::vector<Morceau> sans_sol_ni_plafond(const std::vector<Morceau>& morceaux, const std::vector<Regard>& regards) {
    std::vector<Morceau> gardes;
    for (const Morceau& m : morceaux) {
        if (!sol_ou_plafond(m, regards)) gardes.push_back(m);
    }
    return gardes;
}

void retirer_sol_et_plafond(Decoupe& decoupe, const std::vector<Regard>& regards) {
    std::vector<Morceau> gardes = sans_sol_ni_plafond(decoupe.morceaux, regards);
    for (const Morceau& m : decoupe.morceaux) {
        // Exact equality works because kept pieces are unchanged copies; the old list must stay in
        // place until this comparison is done.
        if (std::find(gardes.begin(), gardes.end(), m) == gardes.end()) {
            decoupe.chutes.push_back({m, RAISON_SOL});
        }
    }
    decoupe.morceaux = std::move(gardes);
}

}  // namespace vireline::ostravel::coupe
