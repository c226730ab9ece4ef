#pragma once
// The colour layers written into an exported timeline archive (.drt): the sequence of the
// timeline being worked on is found by its id (an archive holds one SeqContainer per nested
// and compound timeline too), our earlier layers are taken out of it, video tracks are added
// up to V5 and the new layers are put on their tracks at frame precision.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "ostravel/couleur/modele_calque.h"
#include "ostravel/resolve/archive_drp.h"

namespace vireline::ostravel::couleur {

struct Calque {
    const ModeleCalque* modele = nullptr;
    std::int64_t debut = 0, duree = 0;  // timeline frames
    double cadence = 0;  // the timeline's rate, written as the layer's media rate; 0 keeps the template's
};

// The SeqContainer entry ("SeqContainer/{uuid}.xml") of the timeline whose Sm2Timeline id is
// `id_timeline`, or failing that (a build whose unique ids differ from the archive's) the one
// timeline of the archive named `nom`. Raises std::runtime_error when neither matches.
std::string entree_sequence(const resolve::ArchiveResolve& archive, const std::string& id_timeline,
                            const std::string& nom);

// The number of video tracks of the sequence document.
int pistes_video(const pugi::xml_document& sequence);

// Takes our layers (items named as our templates name them) off every video track; the
// editor's items stay. Returns how many were taken.
int retirer_calques(pugi::xml_document& sequence);

// Adds the layers to the given video tracks (1-based), each at its place in start order.
// Raises std::runtime_error "la timeline n'a pas de piste vidéo {n}" for a missing track, or
// naming the item in the way when a layer would overlap an item already on its track.
void injecter(pugi::xml_document& sequence, const std::map<int, std::vector<Calque>>& par_piste);

// Reads the items of a sequence document's video track as (name, start, duration).
struct ItemSequence {
    std::string nom;
    std::int64_t debut = 0, duree = 0, entree = 0;
};
std::vector<ItemSequence> items_piste_video(const pugi::xml_document& sequence, int piste);

// The <Element> around the video clip (<Sm2TiVideoClip>) that starts at timeline frame `debut`
// on video track `piste`; an empty node when there is none.
pugi::xml_node element_video(const pugi::xml_document& sequence, int piste, std::int64_t debut);

}  // namespace vireline::ostravel::couleur
