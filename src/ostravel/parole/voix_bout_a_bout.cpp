/*
 * Builds one shorter sound from the voiced stretches of a longer one, with a table of matching
 * times, and uses that table to bring a time of the short sound back to the long one. The table
 * works only with the sound built alongside it, and its points must stay in increasing joined time
 * because the lookup is a binary search.
 */
#include "ostravel/parole/voix_bout_a_bout.h"

#include <algorithm>
#include <cmath>

namespace vireline::ostravel::parole {

namespace {

std::size_t echantillon(double secondes, std::size_t taille) {
    // Written as a negation so that NaN gives 0 as well as negative times.
    if (!(secondes > 0.0)) return 0;
    return std::min(taille, static_cast<std::size_t>(std::llround(secondes * FREQUENCE_HZ)));
}

double secondes(std::size_t echantillons) { return static_cast<double>(echantillons) / FREQUENCE_HZ; }

}  // namespace

VoixBoutABout voix_bout_a_bout(std::span<const float> son_16k, const std::vector<PlageVoix>& plages,
                               double recouvrement_s) {
    VoixBoutABout sortie;
    const std::size_t taille = son_16k.size();
    const auto silence = static_cast<std::size_t>(std::llround(SILENCE_ENTRE_PLAGES_S * FREQUENCE_HZ));
    const auto recouvrement = static_cast<std::size_t>(std::llround(std::max(0.0, recouvrement_s) * FREQUENCE_HZ));
    for (std::size_t i = 0; i < plages.size(); ++i) {
        const bool derniere = i + 1 == plages.size();
        const std::size_t debut = echantillon(plages[i].debut_s, taille);
        const std::size_t fin = echantillon(plages[i].fin_s, taille);
        // A stretch that is empty once clamped adds neither samples nor points.
        if (fin <= debut) continue;
        const std::size_t fin_copiee = derniere ? fin : std::min(taille, fin + recouvrement);
        const std::size_t position = sortie.son.size();
        sortie.table.push_back({secondes(position), secondes(debut)});
        // This point sits at the stretch's end, before the extra samples. For stretches 1–2 s and
        // 5–6 s with 0.1 s of overlap, the points run 0→1, 1→2, 1.1→2, 1.2→5, 1.2→5, 2.2→6: a time
        // within the extra samples stays at 2 s, and 1.15, halfway through the silence, gives 3.5.
        sortie.table.push_back({secondes(position + (fin - debut)), secondes(fin)});
        sortie.son.insert(sortie.son.end(), son_16k.begin() + static_cast<std::ptrdiff_t>(debut),
                          son_16k.begin() + static_cast<std::ptrdiff_t>(fin_copiee));
        if (derniere) break;
        // The silence between stands for the gap up to the next stretch.
        const std::size_t suivant = std::max(fin, echantillon(plages[i + 1].debut_s, taille));
        // The maximum above keeps original times from running backwards when the next stretch
        // starts before this one ends.
        sortie.table.push_back({secondes(sortie.son.size()), secondes(fin)});
        sortie.son.insert(sortie.son.end(), silence, 0.0f);
        sortie.table.push_back({secondes(sortie.son.size()), secondes(suivant)});
    }
    return sortie;
}

double temps_original(const std::vector<PointTemps>& table, double joint_s) {
    if (table.empty()) return joint_s;
    if (joint_s <= table.front().joint_s) return table.front().original_s;
    if (joint_s >= table.back().joint_s) return table.back().original_s;
    // The two returns above leave only times strictly between the end points, so the search finds
    // a point that is neither the first nor past the last, and stepping back one is valid.
    const auto apres = std::lower_bound(table.begin(), table.end(), joint_s,
                                        [](const PointTemps& p, double t) { return p.joint_s < t; });
    const auto avant = apres - 1;
    const double largeur = apres->joint_s - avant->joint_s;
    if (largeur <= 0.0) return avant->original_s;
    return avant->original_s + (joint_s - avant->joint_s) * (apres->original_s - avant->original_s) / largeur;
}

}  // namespace vireline::ostravel::parole
