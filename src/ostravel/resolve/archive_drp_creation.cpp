// Building and editing Resolve archives: the records a new project, timeline, compound clip,
// track or item needs, laid out as Resolve writes them (the children the reader and Resolve
// look at; Resolve fills the rest with its defaults on import).
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "ostravel/resolve/archive_drp.h"
#include "ostravel/resolve/images.h"

namespace vireline::ostravel::resolve {

namespace {

// Builds new Resolve projects and adds clips, timelines, tracks and items by editing the XML trees
// held in entrees_. A timeline or compound clip becomes two linked halves: a pool record
// describing its Sm2Sequence, and a SeqContainer document whose tracks name that sequence's id.
// ajouter_piste and ajouter_element go through conteneur(), which follows that link from whichever
// id the caller holds. So a timeline or compound must exist before its tracks, and a track before
// its items. Ids come from nouvel_id(), and project.xml supplies the version stamp copied into
// later documents.
constexpr const char* PROJET = "project.xml";
constexpr const char* POOL = "MediaPool/Master/MpFolder.xml";
constexpr const char* GALERIE = "Gallery.xml";

// Vectors hold each record inside an <Element> wrapper. The node returned is the typed record
// within, not the wrapper, so callers append fields straight to it.
pugi::xml_node element_de_vecteur(pugi::xml_node vecteur, const char* balise, const std::string& id) {
    pugi::xml_node n = vecteur.append_child("Element").append_child(balise);
    n.append_attribute("DbId") = id.c_str();
    n.append_child("FieldsBlob");
    return n;
}

void texte(pugi::xml_node n, const char* nom, const std::string& valeur) { poser_enfant(n, nom, valeur); }

// Used both when a track is created and when one is looked up, so the two agree on where a type
// lives. A value that is neither audio nor subtitles falls back to the video vector.
const char* vecteur_pistes(TypePisteArchive type) {
    return type == TypePisteArchive::audio         ? "AudioTrackVec"
           : type == TypePisteArchive::sous_titres ? "SubtitleTrackVec"
                                                   : "VideoTrackVec";
}

// Steps over text and comment nodes to reach the typed record inside an <Element> wrapper; gives a
// null node when there is none.
pugi::xml_node premier_element(const pugi::xml_node& n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return c;
    return {};
}

pugi::xml_node sequence_pool(pugi::xml_node pool, const std::string& id) {
    // `id` names a Sm2Timeline, a pool clip or the Sm2Sequence itself.
    pugi::xml_node trouve = pool.find_node([&](const pugi::xml_node& n) { return id == n.attribute("DbId").value(); });
    if (!trouve) return {};
    if (std::strcmp(trouve.name(), "Sm2Sequence") == 0) return trouve;
    // A clip or timeline matched, so look below it: the sequence sits under Sm2Timeline for a
    // timeline clip but directly under a compound clip, and a descendant search handles both. The
    // result is null for a clip without a sequence, such as a media clip.
    return trouve.find_node([](const pugi::xml_node& n) { return std::strcmp(n.name(), "Sm2Sequence") == 0; });
}

// A track at the end of `type` in the container `c`, belonging to `id_sequence`; its index.
int nouvelle_piste(pugi::xml_node c, TypePisteArchive type, const std::string& id_piste,
                   const std::string& id_sequence) {
    // The vector is looked up, not created, so the container must already have it;
    // ajouter_timeline and ajouter_compose append the vectors before their first track for this
    // reason.
    pugi::xml_node vecteur = c.child(vecteur_pistes(type));
    pugi::xml_node t = element_de_vecteur(vecteur, "Sm2TiTrack", id_piste);
    texte(t, "Type", std::to_string(static_cast<int>(type)));
    texte(t, "SubType", "0");
    texte(t, "Flags", "0");
    // This is the link from container to pool: conteneur_de_sequence finds a container by the
    // sequence its tracks name, so a track must carry the right id here.
    texte(t, "Sequence", id_sequence);
    t.append_child("Items");
    t.append_child("FusionCompHolderItems");
    t.append_child("UserDefinedName");
    t.append_child("LayersVec");
    // Counted after the append, so the new track is included and the count is its 1-based index: a
    // vector that held two tracks gives 3.
    int n = 0;
    for (pugi::xml_node el = vecteur.child("Element"); el; el = el.next_sibling("Element")) ++n;
    return n;
}

}  // namespace

// A caller-supplied generator makes ids reproducible, in which case the order of nouvel_id() calls
// decides which record gets which id; reordering them changes the output.
std::string ArchiveResolve::nouvel_id() { return generateur_ ? generateur_() : uuid_aleatoire(); }

pugi::xml_node ArchiveResolve::nouveau_document(const std::string& nom_entree, const char* balise_racine,
                                                const std::string& id) {
    // The document lives on the heap behind a unique_ptr, so node handles into it, including the
    // one returned, stay valid when the entry moves into entrees_ or the vector reallocates.
    // Pointers or references to the Entree itself do not.
    Entree e{nom_entree, {}, std::make_unique<pugi::xml_document>(), {}};
    pugi::xml_node decl = e.doc->append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node r = e.doc->append_child(balise_racine);
    r.append_attribute("DbId") = id.c_str();
    r.append_child("FieldsBlob");
    // Copies the project's stamp so the new document carries the same version. While project.xml
    // itself is being created there is nothing to copy, and nouvelle() stamps it afterwards.
    if (const pugi::xml_document* projet = document(PROJET))
        if (auto t = tampon_document(*projet)) poser_tampon(*e.doc, *t);
    // Resolve writes the gallery last; new sequences go before it.
    auto pos = entrees_.end();
    for (auto it = entrees_.begin(); it != entrees_.end(); ++it)
        if (it->nom == GALERIE) pos = it;
    // Without a gallery entry, pos is still end() and the document goes last.
    entrees_.insert(pos, std::move(e));
    return r;
}

ArchiveResolve ArchiveResolve::nouvelle(const std::string& nom_projet, const TamponVersion& tampon, int version_projet,
                                        GenerateurId generateur) {
    ArchiveResolve a;
    a.generateur_ = std::move(generateur);
    // Drawn first because two documents need it: the Sm2MediaPool record in project.xml and the
    // Master folder's <MediaPool> field.
    const std::string id_pool = a.nouvel_id();

    pugi::xml_node p = a.nouveau_document(PROJET, "SM_Project", a.nouvel_id());
    // Must come before the pool and gallery are created, since nouveau_document copies their stamp
    // from project.xml.
    poser_tampon(*a.document(PROJET), tampon);
    texte(p, "ProjectName", nom_projet);
    p.append_child("TimelineVec");
    p.append_child("TimelineHandleVec");
    texte(p, "CurrentTimelineIndex", "0");
    pugi::xml_node mp = p.append_child("MediaPool").append_child("Sm2MediaPool");
    mp.append_attribute("DbId") = id_pool.c_str();
    mp.append_child("FieldsBlob");
    mp.append_child("SmartFolderVec");
    texte(mp, "StereoSource", "2");
    texte(p, "ProjectVersion", std::to_string(version_projet));

    pugi::xml_node dossier = a.nouveau_document(POOL, "Sm2MpFolder", a.nouvel_id());
    texte(dossier, "Name", "Master");
    texte(dossier, "UniqueMediaPoolItemId", a.nouvel_id());
    dossier.append_child("MediaVec");
    texte(dossier, "MediaPool", id_pool);
    texte(dossier, "Folded", "true");
    texte(dossier, "ColorTag", "FOLDER_COLOR_NONE");

    // Created last, so it ends the entry list; containers added later are inserted in front of it.
    pugi::xml_node galerie = a.nouveau_document(GALERIE, "Gallery::GyGallery", a.nouvel_id());
    pugi::xml_node vue = element_de_vecteur(galerie.append_child("Views"), "Gallery::GyView", a.nouvel_id());
    vue.append_child("Stills");
    return a;
}

// The returned id is what NouvelElement::media_ref should hold for items cut from this clip. The
// two flags are independent: a file with picture and sound gets both a BtVideoInfo and a
// BtAudioInfo.
std::string ArchiveResolve::ajouter_clip_media(const std::string& nom, bool video, bool audio) {
    pugi::xml_node dossier = racine(POOL);
    const std::string id = nouvel_id();
    // Sound-only files: Resolve's own element for them is not in the recorded archives.
    pugi::xml_node c = element_de_vecteur(dossier.child("MediaVec"), video ? "Sm2MpVideoClip" : "Sm2MpAudioClip", id);
    texte(c, "Name", nom);
    texte(c, "MpFolder", dossier.attribute("DbId").value());
    texte(c, "UniqueMediaPoolItemId", nouvel_id());
    texte(c, "AudioSource", "AUDIO_SOURCE_EMBEDDED");
    if (video) {
        pugi::xml_node info = c.append_child("Video").append_child("BtVideoInfo");
        info.append_attribute("DbId") = nouvel_id().c_str();
        info.append_child("FieldsBlob");
        texte(info, "Type", "STANDARD_CLIP");
    }
    if (audio) {
        pugi::xml_node info = c.append_child("EmbeddedAudioVec").append_child("Element").append_child("BtAudioInfo");
        info.append_attribute("DbId") = nouvel_id().c_str();
        info.append_child("FieldsBlob");
    }
    return id;
}

namespace {

// Writes the pool's description of a sequence. Extents are in seconds, start then duration, packed
// as two doubles in hex. The track vectors stay empty here, because the tracks themselves live in
// the SeqContainer document.
pugi::xml_node nouvelle_sequence_pool(pugi::xml_node parent, const std::string& id, const std::string& id_parent,
                                      const std::string& id_unique, double cadence, double debut_s, double duree_s) {
    pugi::xml_node s = parent.append_child("Sequence").append_child("Sm2Sequence");
    s.append_attribute("DbId") = id.c_str();
    s.append_child("FieldsBlob");
    texte(s, "UniqueSequenceId", id_unique);
    texte(s, "MediaExtents", hex_doubles(debut_s, duree_s));
    texte(s, "FrameRate", hex_doubles(cadence_exacte(cadence), 0.0));
    s.append_child("VideoTrackVec");
    s.append_child("AudioTrackVec");
    texte(s, "Parent", id_parent);
    return s;
}

}  // namespace

std::string ArchiveResolve::ajouter_timeline(const std::string& nom, double cadence, std::int64_t premiere_image,
                                             std::int64_t duree, const std::string& id_timeline) {
    pugi::xml_node dossier = racine(POOL);
    // The ids are fixed before any record is written because the records refer to each other: the
    // timeline names its clip, the sequence names its timeline, and the container's tracks name
    // the sequence.
    const std::string id_clip = nouvel_id();
    const std::string id = id_timeline.empty() ? nouvel_id() : id_timeline;
    const std::string id_sequence = nouvel_id();
    pugi::xml_node c = element_de_vecteur(dossier.child("MediaVec"), "Sm2MpTimelineClip", id_clip);
    texte(c, "Name", nom);
    texte(c, "MpFolder", dossier.attribute("DbId").value());
    texte(c, "UniqueMediaPoolItemId", nouvel_id());
    pugi::xml_node tl = c.append_child("TimelineSharedHandle").append_child("Sm2Timeline");
    tl.append_attribute("DbId") = id.c_str();
    tl.append_child("FieldsBlob");
    texte(tl, "Name", nom);
    texte(tl, "MpTimelineClip", id_clip);
    // Frames become seconds by dividing by the rate: at 24 fps, a start frame of 86400 is stored
    // as 3600 s and a length of 240 frames as 10 s.
    nouvelle_sequence_pool(tl, id_sequence, id, nouvel_id(), cadence, static_cast<double>(premiere_image) / cadence,
                           static_cast<double>(duree) / cadence);
    texte(tl, "Type", "0");
    // Here the <Element> holds the timeline id as plain text, with no typed record inside, so
    // element_de_vecteur does not fit.
    racine(PROJET).child("TimelineHandleVec").append_child("Element").text().set(id.c_str());

    const std::string id_conteneur = nouvel_id();
    // The same uuid names the entry and serves as the root's DbId; conteneur() relies on the first
    // for a direct lookup and on the second when it arrives through a sequence.
    pugi::xml_node conteneur =
        nouveau_document(fmt::format("SeqContainer/{}.xml", id_conteneur), "Sm2SequenceContainer", id_conteneur);
    for (const char* v : {"VideoTrackVec", "AudioTrackVec", "SubtitleTrackVec", "GeometryTrackVec"})
        conteneur.append_child(v);
    texte(conteneur, "DbSavedTime", "0");
    // The container is found through its tracks' <Sequence>: a new timeline has one video and
    // one audio track, as in Resolve.
    nouvelle_piste(conteneur, TypePisteArchive::video, nouvel_id(), id_sequence);
    nouvelle_piste(conteneur, TypePisteArchive::audio, nouvel_id(), id_sequence);
    return id;
}

// Unlike a timeline, a compound has no Sm2Timeline and no entry in TimelineHandleVec: the sequence
// hangs directly under the clip, and its parent is the clip's id.
std::string ArchiveResolve::ajouter_compose(const std::string& nom, double cadence, std::int64_t duree) {
    pugi::xml_node dossier = racine(POOL);
    const std::string id = nouvel_id();
    const std::string id_sequence = nouvel_id();
    pugi::xml_node c = element_de_vecteur(dossier.child("MediaVec"), "Sm2MpCompoundClip", id);
    texte(c, "Name", nom);
    texte(c, "MpFolder", dossier.attribute("DbId").value());
    texte(c, "UniqueMediaPoolItemId", nouvel_id());
    nouvelle_sequence_pool(c, id_sequence, id, nouvel_id(), cadence, 0.0, static_cast<double>(duree) / cadence);

    const std::string id_conteneur = nouvel_id();
    pugi::xml_node conteneur =
        nouveau_document(fmt::format("SeqContainer/{}.xml", id_conteneur), "Sm2SequenceContainer", id_conteneur);
    for (const char* v : {"VideoTrackVec", "AudioTrackVec", "SubtitleTrackVec", "GeometryTrackVec"})
        conteneur.append_child(v);
    texte(conteneur, "DbSavedTime", "0");
    // These first tracks also record the sequence id in the container, which is where
    // ajouter_piste reads it when adding more.
    nouvelle_piste(conteneur, TypePisteArchive::video, nouvel_id(), id_sequence);
    nouvelle_piste(conteneur, TypePisteArchive::audio, nouvel_id(), id_sequence);
    return id;
}

// Accepts several kinds of id. It first tries `id` as a container uuid, then as a pool record
// leading to a sequence, and finally as a sequence id in its own right. A null node means nothing
// matched, and callers turn that into ErreurArchive.
pugi::xml_node ArchiveResolve::conteneur(const std::string& id) {
    if (pugi::xml_node r = racine("SeqContainer/" + id + ".xml")) return r;
    pugi::xml_node seq = sequence_pool(racine(POOL), id);
    const std::string id_conteneur = conteneur_de_sequence(seq ? std::string(seq.attribute("DbId").value()) : id);
    if (id_conteneur.empty()) return {};
    // Matches on the root's DbId rather than the entry name. Entries that are not XML have no
    // document and are skipped.
    for (auto& e : entrees_)
        if (e.doc && e.doc->document_element().attribute("DbId").value() == id_conteneur)
            return e.doc->document_element();
    return {};
}

int ArchiveResolve::ajouter_piste(const std::string& id, TypePisteArchive type) {
    pugi::xml_node c = conteneur(id);
    if (!c) throw ErreurArchive(fmt::format("Archive : aucune séquence ne correspond à « {} ».", id));
    std::string id_sequence;
    // A new track must name the same sequence as its siblings. The id comes from the first track
    // of the first vector that yields one, trying video, then audio, then subtitles.
    for (const char* v : {"VideoTrackVec", "AudioTrackVec", "SubtitleTrackVec"})
        if (pugi::xml_node t = premier_element(c.child(v).child("Element")); t && id_sequence.empty())
            id_sequence = texte_enfant(t, "Sequence");
    return nouvelle_piste(c, type, nouvel_id(), id_sequence);
}

// The checks that can refuse an item all run before its node is inserted, so a refusal leaves no
// partly written item on the track.
std::string ArchiveResolve::ajouter_element(const std::string& id, TypePisteArchive type, int index,
                                            const NouvelElement& element) {
    pugi::xml_node c = conteneur(id);
    if (!c) throw ErreurArchive(fmt::format("Archive : aucune séquence ne correspond à « {} ».", id));
    pugi::xml_node piste;
    int n = 0;
    // Counts wrappers from 1, so an index of 0, a negative one or one past the last track matches
    // nothing and ends in the error below.
    for (pugi::xml_node el : c.child(vecteur_pistes(type)).children("Element"))
        if (++n == index) piste = premier_element(el);
    if (!piste)
        throw ErreurArchive(fmt::format("Archive : la séquence « {} » n'a pas de piste {} n° {}.", id,
                                        type == TypePisteArchive::audio   ? "audio"
                                        : type == TypePisteArchive::video ? "vidéo"
                                                                          : "de sous-titres",
                                        index));
    if (element.duree < 1) throw ErreurArchive("Archive : un élément doit durer au moins une image.");
    pugi::xml_node items = piste.child("Items");
    if (!items) items = piste.append_child("Items");
    pugi::xml_node suivant;
    for (pugi::xml_node el : items.children("Element")) {
        pugi::xml_node it = premier_element(el);
        const std::int64_t debut = entier_enfant(it, "Start"), fin = debut + entier_enfant(it, "Duration");
        // Spans are half-open, so items may touch. Against an existing item on [100, 148), a new
        // one starting at 148 is accepted because 148 < 148 is false, while one starting at 140 is
        // refused.
        if (debut < element.debut + element.duree && element.debut < fin)
            throw ErreurArchive(
                fmt::format("Archive : les images {} à {} de la piste {} sont déjà occupées par « {} ».", element.debut,
                            element.debut + element.duree, index, texte_enfant(it, "Name")));
        // Remembers the first item that starts at or after the new one's end, so the new item goes
        // in before it and the track stays in time order. With items on [0, 50) and [100, 150), a
        // new [50, 100) lands between them; with no such item it is appended.
        if (!suivant && debut >= element.debut + element.duree) suivant = el;
    }
    pugi::xml_node el = suivant ? items.insert_child_before("Element", suivant) : items.append_child("Element");
    const std::string nouvel = element.id.empty() ? nouvel_id() : element.id;
    pugi::xml_node e = el.append_child(element.balise.c_str());
    e.append_attribute("DbId") = nouvel.c_str();
    e.append_child("FieldsBlob");
    e.append_child("PrettyType");
    texte(e, "Name", element.nom);
    poser_entier(e, "Start", element.debut);
    poser_entier(e, "Duration", element.duree);
    texte(e, "WasDisbanded", "false");
    e.append_child("MarkersBA");
    texte(e, "Flags", "0");
    e.append_child("EffectFiltersBA");
    poser_entier(e, "In", element.entree, true);
    // Left out entirely for items without a pool clip, such as titles, instead of being written
    // empty.
    if (!element.media_ref.empty()) texte(e, "MediaRef", element.media_ref);
    texte(e, "MediaStartTime", texte_nombre(element.media_debut_s));
    texte(e, "MediaFilePath", element.chemin_media);
    if (element.cadence_media) texte(e, "MediaFrameRate", hex_doubles(cadence_exacte(*element.cadence_media), 0.0));
    if (element.etalonnage) {
        // As Resolve writes a graded clip: one active version carrying the correction.
        static const char* const HEX = "0123456789abcdef";
        std::string corps;
        // The bytes must be read as unsigned: with a signed char, values from 0x80 up would be
        // negative and index outside HEX. Each byte gives two lowercase digits, high half first,
        // so 0x3F becomes "3f".
        for (unsigned char c : *element.etalonnage) {
            corps += HEX[c >> 4];
            corps += HEX[c & 15];
        }
        pugi::xml_node table = e.append_child("pLmVerTable").append_child("ListMgt::LmVersionTable");
        // The version's id is needed before its record exists, because the table's pActive names
        // it first. The two must match for the version to be the active one.
        const std::string id_table = nouvel_id(), id_version = nouvel_id();
        table.append_attribute("DbId") = id_table.c_str();
        table.append_child("FieldsBlob");
        texte(table, "VerType", "0");
        texte(table, "pActive", id_version);
        pugi::xml_node v = table.append_child("Locals").append_child("Element").append_child("ListMgt::LmVersion");
        v.append_attribute("DbId") = id_version.c_str();
        v.append_child("FieldsBlob");
        texte(v, "Name", "Version 1");
        texte(v, "HasCorrection", "true");
        texte(v, "VerType", "0");
        texte(v, "Body", corps);
    }
    return nouvel;
}

}  // namespace vireline::ostravel::resolve
