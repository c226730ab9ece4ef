/*
 * Gives each clip of a corporate shoot its sequence, keyed by path. Drone clips are set aside
 * first, so they neither join nor bridge time blocks. At most one of the remaining blocks is
 * elected as the speech by score_discours; clips elsewhere are placed by their labels, then by
 * their block's position.
 */
#include "ostravel/projets/corporate.h"

#include "ostravel/projets/blocs.h"
#include "ostravel/projets/detection.h"

namespace vireline::ostravel::projets {

const Etiquettes& INDICES_DISCOURS() {
    static const Etiquettes labels = {"microphone", "tripod",     "music",   "speakers_music", "suit",
                                      "stage",      "conference", "lectern", "audience"};
    return labels;
}

const Etiquettes& INDICES_REPAS() {
    static const Etiquettes labels = {"food",  "table", "tableware", "utensil", "plate",       "drinking_glass",
                                      "drink", "wine",  "cake",      "dessert", "baked_goods", "cocktail"};
    return labels;
}

const Etiquettes& ETIQUETTES_TRAVAIL() {
    static const Etiquettes labels = {"office_supplies", "computer", "desk", "laptop", "product", "packaging", "tool"};
    return labels;
}

double score_discours(const std::vector<Clip>& block) {
    int longs = 0;
    double clues = 0.0;
    for (const auto& c : block) {
        if (c.duree >= DISCOURS_LONG && !est_broll(c)) ++longs;
        clues += somme(c, INDICES_DISCOURS());
    }
    // Short clips add clues but not length. Two long clips with clues of 0.4 score 0.4 + 0.5 * 2 =
    // 1.4; a single long clip scores 0 whatever its labels.
    return longs >= 2 && clues >= 0.3 ? clues + 0.5 * longs : 0.0;
}

Sequences classer_corporate(const std::vector<Clip>& clips) {
    Sequences result;
    std::vector<Clip> ground;
    for (const auto& c : clips) {
        if (c.drone) {
            result[c.fichier] = DRONE;
        } else {
            ground.push_back(c);
        }
    }
    const auto blocks = _blocs(ground);

    // Stays -1, matching no block, when every score is 0. The strict comparison below keeps the
    // earliest block on a tie.
    int speech = -1;
    double best = 0.0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        double score = score_discours(blocks[i]);
        if (score > best) {
            best = score;
            speech = static_cast<int>(i);
        }
    }

    static const std::vector<std::string> trades = {"Équipe au travail", "Locaux", "Produit"};
    for (size_t i = 0; i < blocks.size(); ++i) {
        for (const auto& c : blocks[i]) {
            std::string sequence;
            if (static_cast<int>(i) == speech) {
                sequence = "Discours";
            } else if (e(c, INDICES_REPAS()) >= 0.25) {
                sequence = "Cocktail et repas";
            } else {
                const std::string* trade = nullptr;
                // Starting below any sum of non-negative confidences makes the first trade win
                // even at 0, so the pointer is set before it is dereferenced.
                double trade_sum = -1.0;
                for (const auto& t : trades) {
                    double s = somme(c, *indices_de(t));
                    if (s > trade_sum) {
                        trade_sum = s;
                        trade = &t;
                    }
                }
                // The second test demands a real work label: interior_room alone at 0.5 gives
                // "Locaux" a sum of 0.5, yet the clip falls through.
                if (trade_sum >= 0.35 && e(c, ETIQUETTES_TRAVAIL()) >= 0.2) {
                    sequence = *trade;
                } else if (i == 0 && blocks.size() >= 2) {
                    sequence = "Arrivée et lieu";
                } else {
                    sequence = "Ambiance";
                }
            }
            // Clips sharing a path share one entry, and the last one written wins.
            result[c.fichier] = sequence;
        }
    }
    return result;
}

}  // namespace vireline::ostravel::projets
