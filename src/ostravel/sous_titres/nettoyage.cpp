/*
 * Places, deduplicates and spaces out subtitles that already have their text. The last two sort by
 * start time first, since they compare a subtitle with earlier ones or with the next. Each returns
 * a new list and may hold fewer subtitles than it was given.
 */
#include "ostravel/sous_titres/nettoyage.h"

#include <algorithm>
#include <cmath>

#include "ostravel/sous_titres/decoupage.h"

namespace vireline::ostravel::sous_titres {

namespace {

void trier(std::vector<SousTitre>& sous_titres) {
    // Stable, so subtitles with the same start keep the order they came in.
    std::stable_sort(sous_titres.begin(), sous_titres.end(),
                     [](const SousTitre& a, const SousTitre& b) { return a.debut_s < b.debut_s; });
}

}  // namespace

std::vector<SousTitre> sur_la_timeline(const std::vector<SousTitre>& sous_titres, double debut_piece_s,
                                       double fin_piece_s, double position_s) {
    std::vector<SousTitre> places;
    for (const SousTitre& sous_titre : sous_titres) {
        const double debut_s = std::max(sous_titre.debut_s, debut_piece_s);
        const double fin_s = std::min(sous_titre.fin_s, fin_piece_s);
        if (fin_s - debut_s < DUREE_VISIBLE_MIN) continue;
        places.push_back({position_s + debut_s - debut_piece_s, position_s + fin_s - debut_piece_s, sous_titre.texte});
    }
    return places;
}

std::vector<SousTitre> dedoublonner(std::vector<SousTitre> sous_titres) {
    trier(sous_titres);
    std::vector<SousTitre> gardes;
    for (SousTitre& sous_titre : sous_titres) {
        // Compares with all those kept, not only the last, because another text may lie between
        // two copies.
        const bool doublon = std::any_of(gardes.begin(), gardes.end(), [&](const SousTitre& garde) {
            return garde.texte == sous_titre.texte && std::abs(garde.debut_s - sous_titre.debut_s) < ECART_DOUBLON;
        });
        if (!doublon) gardes.push_back(std::move(sous_titre));
    }
    return gardes;
}

std::vector<SousTitre> sans_chevauchement(std::vector<SousTitre> sous_titres) {
    trier(sous_titres);
    std::vector<SousTitre> resultat;
    for (std::size_t i = 0; i < sous_titres.size(); ++i) {
        SousTitre sous_titre = sous_titres[i];
        // Lengthening comes before the cap, so the gap to the next subtitle wins over the minimum
        // duration. One from 1.0 to 1.3 is stretched to 2.0, then cut back to INTERVALLE before a
        // next one at 1.6.
        sous_titre.fin_s = std::max(sous_titre.fin_s, sous_titre.debut_s + DUREE_MIN);
        if (i + 1 < sous_titres.size())
            sous_titre.fin_s = std::min(sous_titre.fin_s, sous_titres[i + 1].debut_s - INTERVALLE);
        // A subtitle that starts within INTERVALLE of the next has no time left and is dropped.
        if (sous_titre.fin_s > sous_titre.debut_s) resultat.push_back(std::move(sous_titre));
    }
    return resultat;
}

}  // namespace vireline::ostravel::sous_titres
