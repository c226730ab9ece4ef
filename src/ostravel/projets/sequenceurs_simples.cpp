/*
 * Two sequencers that judge each clip alone, from its labels and drone flag, so the order of the
 * clips does not affect the choice. The first stops at the first subject that is strong enough;
 * the second compares all the type's sequences and keeps the best.
 */
#include "ostravel/projets/sequenceurs_simples.h"

namespace vireline::ostravel::projets {

Sequences classer_par_sujet(const std::vector<Clip>& clips) {
    Sequences result;
    for (const auto& c : clips) {
        std::string sequence = A_CLASSER;
        if (c.drone) {
            sequence = DRONE;
        } else {
            // The order of SUJETS is a priority: an earlier subject at the threshold beats a later
            // one with a higher score.
            for (const auto& [sujet, etiquettes] : SUJETS()) {
                if (e(c, etiquettes) >= SEUIL_SUJET) {
                    sequence = sujet;
                    break;
                }
            }
        }
        result[c.fichier] = sequence;
    }
    return result;
}

Sequences classer_generique(const std::vector<Clip>& clips, const TypeProjet& type) {
    std::vector<std::string> candidates;
    for (const auto& s : type.sequences) {
        // Left out so that a ground clip cannot be placed among the drone shots.
        if (s != DRONE) candidates.push_back(s);
    }
    Sequences result;
    for (const auto& c : clips) {
        if (c.drone) {
            result[c.fichier] = DRONE;
            continue;
        }
        const std::string* best = nullptr;
        double best_score = -1.0;
        for (const auto& s : candidates) {
            const Etiquettes* labels = indices_de(s);
            // A sequence without known labels scores 0 instead of being skipped.
            double score = labels ? somme(c, *labels) : 0.0;
            if (score > best_score) {
                best_score = score;
                best = &s;
            }
        }
        result[c.fichier] = best && best_score >= SEUIL_PAR_ETIQUETTES ? *best : std::string(A_CLASSER);
    }
    return result;
}

}  // namespace vireline::ostravel::projets
