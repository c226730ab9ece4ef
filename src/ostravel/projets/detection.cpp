/*
 * Scores a batch of clips against the known shoot types by the share of clips showing each type's
 * signs, judges from detections and labels whether one clip is B-roll, and picks the sequence that
 * takes a type's speech.
 */
#include "ostravel/projets/detection.h"

#include <algorithm>

namespace vireline::ostravel::projets {

Detection detecter_type(const std::vector<Clip>& clips) {
    // Also keeps the share below from dividing by zero; the scores stay empty.
    if (clips.empty()) return {&GENERIQUE(), {}};
    Detection d{&GENERIQUE(), {}};
    const TypeProjet* best = nullptr;
    double best_score = -1.0;
    for (const auto& type : TYPES()) {
        long count = std::count_if(clips.begin(), clips.end(),
                                   [&](const Clip& c) { return e(c, type.signaux) >= SEUIL_SIGNAL; });
        double score = static_cast<double>(count) / static_cast<double>(clips.size());
        d.scores[type.cle] = score;
        // Strict, so the earlier type in TYPES wins a tie: shares 0.4 and 0.4 keep the first.
        if (score > best_score) {
            best_score = score;
            best = &type;
        }
    }
    if (best && best_score >= SEUIL_TYPE) d.type = best;
    return d;
}

bool est_broll(const Clip& clip) {
    if (clip.silhouettes_vues) return false;
    return e(clip, {"people", "adult", "child"}) < SEUIL_HUMAIN_SCENE;
}

std::string sequence_de_parole(const TypeProjet& type) {
    // In corporate work a person facing the camera is interviewed; speeches are filmed from
    // the audience.
    if (type.cle == "entreprise") return "Interviews";
    // The order of PAROLES decides, not the order of the type's own sequences.
    for (const auto& parole : PAROLES()) {
        if (std::find(type.sequences.begin(), type.sequences.end(), parole) != type.sequences.end()) return parole;
    }
    return "Discours";
}

}  // namespace vireline::ostravel::projets
