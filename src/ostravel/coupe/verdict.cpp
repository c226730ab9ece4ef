/*
 * Sums up a trimming result for placement: one verdict for the shot, and its offcuts sorted by
 * start.
 */
#include "ostravel/coupe/verdict.h"

#include <algorithm>

namespace vireline::ostravel::coupe {

Verdict verdict(const Decoupe& decoupe, double duree_s) {
    const auto& gardes = decoupe.morceaux;
    if (gardes.empty()) return Verdict::ecarte;
    // For a 10 s shot a lone piece of 9.96 s counts as whole; two pieces never do, however small
    // the gap.
    if (gardes.size() == 1 && gardes[0].duree() >= duree_s - TOLERANCE_ENTIER_S) return Verdict::entier;
    return Verdict::rogne;
}

std::vector<Chute> chutes_dans_l_ordre(const Decoupe& decoupe) {
    std::vector<Chute> chutes = decoupe.chutes;
    // The stable sort keeps offcuts with the same start in the order of their removal.
    std::stable_sort(chutes.begin(), chutes.end(),
                     [](const Chute& a, const Chute& b) { return a.morceau.debut < b.morceau.debut; });
    return chutes;
}

}  // namespace vireline::ostravel::coupe
