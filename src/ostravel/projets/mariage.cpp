/*
 * Sorts wedding clips into sequences in successive passes over one vector, `sequence`, indexed
 * like `clips`. Drone clips are settled first, then the model predicts a phase for the others, and
 * later passes refine only certain answers: preparations get a side, cocktail clips may become
 * group photos, and speeches are taken last. The passes walk `ground`, the date-ordered indices of
 * the non-drone clips, so the sort must come before them.
 */
#include "ostravel/projets/mariage.h"

#include <algorithm>
#include <map>

#include "ostravel/apprentissage/modele.h"
#include "ostravel/projets/blocs.h"

namespace vireline::ostravel::projets {

namespace {

// Undated clips count as 0 and so sort ahead of those with a positive date.
double date_ou_zero(const Clip& c) { return c.date.value_or(0.0); }

const Etiquettes& etiquettes_mariee() {
    static const Etiquettes labels = {"wedding_dress", "gown", "cosmetic_tool", "flower", "bouquet"};
    return labels;
}

}  // namespace

bool est_discours(const Clip& clip) {
    if (clip.drone) return false;
    // The microphone is tested before the length, so even a short clip, or one with dancing,
    // counts as a speech when one is seen.
    if (e(clip, {"microphone"}) >= SEUIL_MICRO) return true;
    return clip.duree >= DUREE_DISCOURS && e(clip, {"dancing", "nightclub"}) < SEUIL_DANSE;
}

// Reads `answers` and writes to a copy, so one correction never feeds the next window. With radius
// 1, A B A becomes A A A: the middle window holds two A against one B. The first window holds one
// of each, so its A stays.
std::vector<std::string> _lisser(const std::vector<std::string>& answers, int radius) {
    std::vector<std::string> result = answers;
    const int n = static_cast<int>(answers.size());
    for (int i = 0; i < n; ++i) {
        const int from = std::max(0, i - radius);
        const int to = std::min(n - 1, i + radius);
        std::map<std::string, int> counts;
        for (int k = from; k <= to; ++k) ++counts[answers[k]];
        int top = 0;
        for (const auto& [answer, count] : counts) top = std::max(top, count);
        if (counts[answers[i]] == top) continue;
        // Scans the window in clip order, not the map's alphabetical order, so that a tie goes to
        // the earliest answer.
        for (int k = from; k <= to; ++k) {
            if (counts[answers[k]] == top) {
                result[i] = answers[k];
                break;
            }
        }
    }
    return result;
}

apprentissage::Description description_du_clip(const Clip& clip) {
    apprentissage::Description d;
    d.date = clip.date;
    d.duree = clip.duree;
    d.personnes = clip.personnes;
    d.vide = !clip.silhouettes_vues;
    d.etiquettes = clip.etiquettes;
    d.camera = clip.camera;
    d.dji = clip.drone;
    return d;
}

Sequences classer_mariage(const std::vector<Clip>& clips, const apprentissage::Modele* modele) {
    Sequences result;
    std::vector<size_t> ground;
    for (size_t i = 0; i < clips.size(); ++i) {
        if (clips[i].drone) {
            result[clips[i].fichier] = DRONE;
        } else {
            ground.push_back(i);
        }
    }
    if (ground.empty()) return result;
    // Stable, so clips with the same date, or with none, keep their input order.
    std::stable_sort(ground.begin(), ground.end(),
                     [&](size_t a, size_t b) { return date_ou_zero(clips[a]) < date_ou_zero(clips[b]); });

    // The model sees every clip, drones included: they take part in the time order and in
    // their neighbours' context; their own prediction is ignored.
    const apprentissage::Modele& m = modele ? *modele : apprentissage::modele_mariage();
    std::vector<apprentissage::Description> descriptions;
    for (const auto& c : clips) descriptions.push_back(description_du_clip(c));
    const std::vector<std::string> predicted = m.predire(descriptions);
    std::vector<std::string> sequence(clips.size());
    // Predictions are read by clip index, which is why `descriptions` holds every clip in input
    // order. Drone entries stay empty and are not copied to the result.
    for (size_t i : ground) sequence[i] = predicted[i];

    // Preparation side, block by block.
    std::vector<Clip> preparations;
    for (size_t i : ground) {
        if (sequence[i] == "Préparation") preparations.push_back(clips[i]);
    }
    std::map<std::string, std::string> side_of;
    // Side given to the opening blocks while neither side clearly outweighs the other; afterwards
    // an undecided block inherits the side of the one before it.
    std::string previous = "Préparation homme";
    for (const auto& block : _blocs(preparations, ECART_BLOC)) {
        double bride = 0.0, groom = 0.0;
        for (const auto& c : block) {
            bride += somme(c, etiquettes_mariee());
            groom += e(c, {"suit"});
        }
        // Sums run over the whole block, so one clip cannot tip it alone unless its labels are
        // strong. With bride 0.55 and groom 0.5, 1.2 × 0.5 = 0.6 is not exceeded, nor is 0.66 the
        // other way, so the previous side stays.
        if (bride > MARGE_COTE * groom) {
            previous = "Préparation femme";
        } else if (groom > MARGE_COTE * bride) {
            previous = "Préparation homme";
        }
        for (const auto& c : block) side_of[c.fichier] = previous;
    }
    for (size_t i : ground) {
        // `at` throws if a preparation clip has no side, so the blocks must cover each clip in
        // `preparations`.
        if (sequence[i] == "Préparation") sequence[i] = side_of.at(clips[i].fichier);
    }

    // Group photos within the cocktail, smoothed over the neighbours in date order.
    std::vector<size_t> cocktail;
    // Runs parallel to `cocktail`: raw[k] is the first answer for clip cocktail[k]. The window
    // therefore spans neighbouring cocktail clips, even when clips of other phases lie between
    // them.
    std::vector<std::string> raw;
    for (size_t i : ground) {
        if (sequence[i] != "Cocktail") continue;
        cocktail.push_back(i);
        const Clip& c = clips[i];
        const bool group =
            c.personnes >= PERSONNES_GROUPE && e(c, {"grass", "land", "outdoor", "crowd"}) > SEUIL_GROUPE;
        raw.push_back(group ? "Photos de groupe" : "Cocktail");
    }
    const auto smoothed = _lisser(raw);
    for (size_t k = 0; k < cocktail.size(); ++k) sequence[cocktail[k]] = smoothed[k];

    // Speeches: never out of the ceremonies or the preparations.
    for (size_t i : ground) {
        const std::string& s = sequence[i];
        const bool open = s == "Cocktail" || s == "Photos de groupe" || s == "Séance couple" || s == "Soirée";
        // Done after the smoothing, so a speech filmed during the cocktail still votes there as a
        // cocktail or group-photo clip.
        if (open && est_discours(clips[i])) sequence[i] = "Discours";
    }
    for (size_t i : ground) result[clips[i].fichier] = sequence[i];
    return result;
}

}  // namespace vireline::ostravel::projets
