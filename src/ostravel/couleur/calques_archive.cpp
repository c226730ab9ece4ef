/*
 * Finds a timeline's sequence in an exported archive and edits its XML tree in place. Everything
 * rests on the list of picture tracks, whose position in document order gives the 1-based track
 * number used by the other functions. Layers are recognised by item name alone, both for removal
 * and for insertion checks. Earlier layers have to be removed before new ones are injected, since
 * injection refuses any overlap. Writing the archive back is left to the caller.
 */
#include "ostravel/couleur/calques_archive.h"

#include <cstring>
#include <stdexcept>

#include "ostravel/resolve/archive_xml.h"

namespace vireline::ostravel::couleur {

namespace {

// Skips text and comment nodes, so whitespace inside an <Element> does not hide the item; gives an
// empty node when there is no element child.
pugi::xml_node premier_element(const pugi::xml_node& n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return c;
    return {};
}

// The Sm2TiTrack blocks of type 0 (picture), in order V1, V2...
std::vector<pugi::xml_node> blocs_video(const pugi::xml_document& sequence) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node el : sequence.document_element().child("VideoTrackVec").children("Element")) {
        pugi::xml_node t = premier_element(el);
        if (std::strcmp(t.name(), "Sm2TiTrack") == 0 && resolve::entier_enfant(t, "Type", 0) == 0) out.push_back(t);
    }
    return out;
}

bool est_notre_calque(const pugi::xml_node& item) {
    const std::string nom = resolve::texte_enfant(item, "Name");
    return nom == NOM_CALQUE_BANDES || nom == NOM_CALQUE_LOOK;
}

}  // namespace

std::string entree_sequence(const resolve::ArchiveResolve& archive, const std::string& id_timeline,
                            const std::string& nom) {
    // Held in a local because `trouvee` points into it until the end of the function.
    const auto timelines = archive.timelines();
    const resolve::TimelineArchive* trouvee = nullptr;
    for (const auto& t : timelines)
        if (!id_timeline.empty() && t.id == id_timeline) trouvee = &t;
    if (!trouvee) {
        // The name is tried only when the id found nothing. Two timelines sharing the name count
        // as no match, so the function throws rather than pick one of them.
        int memes_noms = 0;
        for (const auto& t : timelines)
            if (t.nom == nom) {
                trouvee = &t;
                ++memes_noms;
            }
        if (memes_noms > 1) trouvee = nullptr;
    }
    if (!trouvee || trouvee->id_conteneur.empty())
        throw std::runtime_error("l'archive exportée ne contient pas la séquence de la timeline « " + nom + " »");
    const std::string entree = "SeqContainer/" + trouvee->id_conteneur + ".xml";
    // Checked here so that a caller may dereference archive.document() on the returned entry.
    if (!archive.document(entree))
        throw std::runtime_error("l'archive exportée ne contient pas la séquence de la timeline « " + nom + " »");
    return entree;
}

int pistes_video(const pugi::xml_document& sequence) { return static_cast<int>(blocs_video(sequence).size()); }

int retirer_calques(pugi::xml_document& sequence) {
    int retires = 0;
    for (pugi::xml_node piste : blocs_video(sequence)) {
        pugi::xml_node items = piste.child("Items");
        // Collected first and removed afterwards, because removing a child while iterating over
        // its siblings would break the iteration.
        std::vector<pugi::xml_node> a_retirer;
        for (pugi::xml_node el : items.children("Element"))
            if (est_notre_calque(premier_element(el))) a_retirer.push_back(el);
        for (pugi::xml_node el : a_retirer) items.remove_child(el);
        retires += static_cast<int>(a_retirer.size());
    }
    return retires;
}

void injecter(pugi::xml_document& sequence, const std::map<int, std::vector<Calque>>& par_piste) {
    const std::vector<pugi::xml_node> pistes = blocs_video(sequence);
    // All the track numbers are checked before the first insertion, so a missing track leaves the
    // document unchanged.
    for (const auto& [n, calques] : par_piste)
        if (n < 1 || n > static_cast<int>(pistes.size()))
            throw std::runtime_error("la timeline n'a pas de piste vidéo " + std::to_string(n));
    for (const auto& [n, calques] : par_piste) {
        pugi::xml_node piste = pistes[static_cast<std::size_t>(n - 1)];
        pugi::xml_node items = piste.child("Items");
        if (!items) items = piste.insert_child_after("Items", piste.child("Sequence"));
        for (const Calque& c : calques) {
            if (c.duree < 1) continue;
            pugi::xml_node suivant;
            for (pugi::xml_node el : items.children("Element")) {
                pugi::xml_node it = premier_element(el);
                const std::int64_t debut = resolve::entier_enfant(it, "Start");
                const std::int64_t fin = debut + resolve::entier_enfant(it, "Duration");
                // Ranges exclude their end frame: an item on 100-150 and a layer starting at 150
                // touch without overlapping, because 150 < 150 is false.
                if (debut < c.debut + c.duree && c.debut < fin)
                    throw std::runtime_error("la piste V" + std::to_string(n) + " porte déjà « " +
                                             resolve::texte_enfant(it, "Name") + " » aux images " +
                                             std::to_string(debut) + " à " + std::to_string(fin));
                // The first item starting at or after the layer's end marks the insertion point.
                // For a layer of 50 frames at 150, that is the first one starting at 200 or later;
                // `suivant` stays empty when nothing follows.
                if (!suivant && debut >= c.debut + c.duree) suivant = el;
            }
            c.modele->copier(items, suivant, c.debut, c.duree, c.cadence);
        }
    }
}

std::vector<ItemSequence> items_piste_video(const pugi::xml_document& sequence, int piste) {
    std::vector<ItemSequence> out;
    const auto pistes = blocs_video(sequence);
    // A track number out of range gives an empty list here, whereas injecter throws.
    if (piste < 1 || piste > static_cast<int>(pistes.size())) return out;
    for (pugi::xml_node el : pistes[static_cast<std::size_t>(piste - 1)].child("Items").children("Element")) {
        pugi::xml_node it = premier_element(el);
        out.push_back({resolve::texte_enfant(it, "Name"), resolve::entier_enfant(it, "Start"),
                       resolve::entier_enfant(it, "Duration"), resolve::entier_enfant(it, "In")});
    }
    return out;
}

pugi::xml_node element_video(const pugi::xml_document& sequence, int piste, std::int64_t debut) {
    const auto pistes = blocs_video(sequence);
    if (piste < 1 || piste > static_cast<int>(pistes.size())) return {};
    for (pugi::xml_node el : pistes[static_cast<std::size_t>(piste - 1)].child("Items").children("Element")) {
        pugi::xml_node it = premier_element(el);
        // The element's name is tested too, so another kind of item starting on the same frame is
        // passed over.
        if (std::strcmp(it.name(), "Sm2TiVideoClip") == 0 && resolve::entier_enfant(it, "Start") == debut) return el;
    }
    return {};
}

}  // namespace vireline::ostravel::couleur
