#pragma once
// DaVinci Resolve's project (.drp) and timeline (.drt) archives: a ZIP of project.xml,
// MediaPool/Master/MpFolder.xml, Gallery.xml and one SeqContainer/<uuid>.xml per timeline and
// per nested or compound sequence.
//
// The model keeps every XML document whole and reads or edits only what the application
// needs, so that what it does not understand (grades, Fusion compositions, blobs) comes back
// unchanged when the archive is written again. How the parts link: project.xml lists the
// timelines (TimelineHandleVec: Sm2Timeline ids); in MpFolder.xml an Sm2MpTimelineClip holds
// its Sm2Timeline, which holds its Sm2Sequence (rate, extents); an Sm2MpCompoundClip holds an
// Sm2Sequence only; each SeqContainer's tracks name the Sm2Sequence they belong to.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "ostravel/resolve/archive_xml.h"
#include "ostravel/resolve/archive_zip.h"

namespace vireline::ostravel::resolve {

// Sm2TiTrack <Type>.
enum class TypePisteArchive { video = 0, audio = 1, sous_titres = 2 };

// An item on a track (Sm2TiVideoClip, Sm2TiAudioClip, a title...).
struct ElementArchive {
    std::string id;                       // DbId
    std::string balise;                   // element name, e.g. "Sm2TiVideoClip"
    std::string nom;                      // <Name>
    std::int64_t debut = 0;               // <Start>: absolute timeline frame (0-based in a compound)
    std::int64_t duree = 0;               // <Duration>, frames
    std::int64_t entree = 0;              // <In>: source in-point, frames (empty means 0)
    std::string media_ref;                // <MediaRef>: the pool clip's DbId; empty for titles
    std::string chemin_media;             // <MediaFilePath>
    double media_debut_s = 0;             // <MediaStartTime>
    std::optional<double> cadence_media;  // <MediaFrameRate>
    // The bytes of the active grade version's <Body> when it carries a correction.
    std::optional<std::string> etalonnage;
};

struct PisteArchive {
    std::string id;
    TypePisteArchive type = TypePisteArchive::video;
    int index = 1;  // 1-based among the tracks of its type, as the scripting API counts
    std::vector<ElementArchive> elements;
};

// One SeqContainer/<uuid>.xml.
struct SequenceArchive {
    std::string id_conteneur;  // the file's uuid (Sm2SequenceContainer DbId)
    std::string id_sequence;   // the Sm2Sequence its tracks name
    std::vector<PisteArchive> pistes;
    const PisteArchive* piste(TypePisteArchive type, int index) const;
};

// A media-pool clip of MpFolder.xml.
struct ClipPoolArchive {
    std::string id;      // DbId, what items' <MediaRef> name
    std::string balise;  // Sm2MpVideoClip, Sm2MpTimelineClip, Sm2MpCompoundClip, ...
    std::string nom;
    std::string type_video;           // BtVideoInfo <Type>, e.g. "STANDARD_CLIP"
    std::string id_timeline;          // Sm2Timeline DbId (timeline clips)
    std::string id_sequence;          // Sm2Sequence DbId (timeline and compound clips)
    std::optional<double> cadence;    // Sm2Sequence <FrameRate>
    double debut_s = 0, duree_s = 0;  // Sm2Sequence <MediaExtents>
};

// A timeline of the project, in project.xml's order.
struct TimelineArchive {
    std::string id;  // Sm2Timeline DbId
    std::string nom;
    std::string id_clip;  // its Sm2MpTimelineClip
    std::string id_sequence;
    std::string id_conteneur;  // its SeqContainer (empty when the archive lacks it)
    double cadence = 24;
    std::int64_t premiere_image = 0;  // start frame: extents' start × rate
    std::int64_t duree = 0;           // frames
};

// What a new item is made of (see ArchiveResolve::ajouter_element).
struct NouvelElement {
    std::string balise = "Sm2TiVideoClip";
    std::string id;  // DbId to give it (the item's unique id); empty: a new one
    // The item's grade as Resolve keeps it: a version with HasCorrection true whose Body holds
    // these bytes (hex). Nothing: an ungraded item.
    std::optional<std::string> etalonnage;
    std::string nom;
    std::int64_t debut = 0, duree = 0, entree = 0;
    std::string media_ref, chemin_media;
    double media_debut_s = 0;
    std::optional<double> cadence_media;
};

class ArchiveResolve {
public:
    using GenerateurId = std::function<std::string()>;

    // Reads an archive file; raises ErreurArchive (French message) when it is not a Resolve
    // archive, is damaged or is hostile (see archive_zip.h, and XML nested too deep).
    static ArchiveResolve lire(const std::filesystem::path& fichier, const LimitesArchive& limites = {});
    static ArchiveResolve depuis_entrees(std::vector<EntreeZip> entrees, const LimitesArchive& limites = {},
                                         const std::string& nom = "archive");
    // An empty project: project.xml, an empty Master bin and an empty gallery, stamped.
    static ArchiveResolve nouvelle(const std::string& nom_projet, const TamponVersion& tampon, int version_projet,
                                   GenerateurId generateur = {});

    void ecrire(const std::filesystem::path& fichier) const;
    std::vector<EntreeZip> entrees() const;

    // <ProjectVersion> of project.xml: what gates an older Resolve's import.
    std::optional<int> version_projet() const;
    void definir_version_projet(int version);
    std::optional<TamponVersion> tampon() const;
    std::string nom_projet() const;

    std::vector<TimelineArchive> timelines() const;
    std::vector<SequenceArchive> sequences() const;
    std::optional<SequenceArchive> sequence(const std::string& id_conteneur) const;
    std::optional<SequenceArchive> sequence_de_timeline(const std::string& id_timeline) const;
    // The container whose tracks name `id_sequence`.
    std::string conteneur_de_sequence(const std::string& id_sequence) const;
    std::vector<ClipPoolArchive> clips_pool() const;

    // --- building and editing ------------------------------------------------------------
    // Each returns the DbId it gave. Raises ErreurArchive when what it names is missing.

    // A media file in the Master bin (Sm2MpVideoClip).
    std::string ajouter_clip_media(const std::string& nom, bool video, bool audio);
    // A timeline: its pool clip, Sm2Timeline and Sm2Sequence, its entry in project.xml and
    // an empty SeqContainer. `id_timeline` empty: a new id.
    std::string ajouter_timeline(const std::string& nom, double cadence, std::int64_t premiere_image,
                                 std::int64_t duree, const std::string& id_timeline = {});
    // A compound clip (its contents start at frame 0).
    std::string ajouter_compose(const std::string& nom, double cadence, std::int64_t duree);
    // A track at the end of its type in the container of the timeline or compound `id`
    // (Sm2Timeline or pool clip DbId, or container uuid); returns its 1-based index.
    int ajouter_piste(const std::string& id, TypePisteArchive type);
    // An item on track `index` of `type` in the container `id` (as above), at [debut,
    // debut + duree). Refused when the track lacks or the span is taken. Issue-free for later
    // passes that add items (adjustment clips) to an exported timeline and re-import it.
    std::string ajouter_element(const std::string& id, TypePisteArchive type, int index, const NouvelElement& element);

    // The raw documents, for what the model does not expose.
    pugi::xml_document* document(const std::string& nom_entree);
    const pugi::xml_document* document(const std::string& nom_entree) const;

private:
    struct Entree {
        std::string nom;
        std::string brut;  // non-XML entries, kept as they are
        std::unique_ptr<pugi::xml_document> doc;
        FormeDocumentXml forme;  // line ends and empty-element forms, written back as read
    };
    std::vector<Entree> entrees_;
    GenerateurId generateur_;

    std::string nouvel_id();
    pugi::xml_node racine(const std::string& nom_entree) const;
    pugi::xml_node conteneur(const std::string& id);
    pugi::xml_node nouveau_document(const std::string& nom_entree, const char* balise_racine, const std::string& id);
};

// A random version-4 uuid, as Resolve names its records.
std::string uuid_aleatoire();

}  // namespace vireline::ostravel::resolve
