/*
 * Settles the shoot type, hands all the clips to the one sequencer that fits it, then turns the
 * answers into placements. Sequencers only name sequences; the fallback for unnamed clips and the
 * B-roll flag are decided here, the same way for each type.
 */
#include "ostravel/projets/ranger.h"

#include "ostravel/projets/corporate.h"
#include "ostravel/projets/detection.h"
#include "ostravel/projets/mariage.h"
#include "ostravel/projets/sequenceurs_simples.h"
#include "ostravel/projets/voyage.h"

namespace vireline::ostravel::projets {

namespace {

bool finit_par(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

Rangement ranger(const std::vector<Clip>& clips, const std::optional<std::string>& type_force,
                 const apprentissage::Modele* modele) {
    Rangement r;
    if (type_force) {
        r.type = type_par_cle(*type_force);
        if (!r.type) r.type = &GENERIQUE();
    } else {
        r.type = detecter_type(clips).type;
    }

    Sequences sequences;
    // The specific types must be tested first, since the last branch accepts whatever remains.
    if (*r.type == MARIAGE()) {
        sequences = classer_mariage(clips, modele);
    } else if (*r.type == VOYAGE()) {
        sequences = classer_voyage(clips);
    } else if (*r.type == GENERIQUE() || *r.type == COURT_METRAGE()) {
        sequences = classer_par_sujet(clips);
    } else if (r.type->cle == "entreprise") {
        sequences = classer_corporate(clips);
    } else {
        sequences = classer_generique(clips, *r.type);
    }

    for (const auto& c : clips) {
        auto it = sequences.find(c.fichier);
        Placement p;
        // A clip that is absent from the answers, or has an empty one, still gets a placement.
        p.sequence = it != sequences.end() && !it->second.empty() ? it->second : std::string(A_CLASSER);
        // Tests the ending because trip sequences carry a prefix, as in "Jour 1 - 25.09/02 -
        // Bateau/Drone"; equality would miss them.
        p.broll = !finit_par(p.sequence, DRONE) && est_broll(c);
        r.placements[c.fichier] = p;
    }
    return r;
}

}  // namespace vireline::ostravel::projets
