/*
 * Loads a DaVinci Resolve project archive into memory, answers questions about its timelines,
 * tracks, items and pool clips, and writes it back. XML entries become pugixml documents and the
 * others stay raw bytes, in their original order. The queries cache nothing: they walk the
 * documents at each call and return copies, so an edit made through a document shows in the next
 * query. Timelines are joined across entries by identifiers: the project names the records, the
 * pool holds them with their sequence, and the tracks under SeqContainer/ name the sequence they
 * belong to.
 */
#include "ostravel/resolve/archive_drp.h"

#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include <fmt/format.h>

#include "ostravel/resolve/images.h"

namespace vireline::ostravel::resolve {

namespace fs = std::filesystem;

namespace {

constexpr const char* PROJET = "project.xml";
constexpr const char* POOL = "MediaPool/Master/MpFolder.xml";

// Searching backwards from position 0 can only match at the start, so the rest of the string is
// not scanned.
bool commence_par(const std::string& s, const std::string& debut) { return s.rfind(debut, 0) == 0; }
bool finit_par(const std::string& s, const std::string& fin) {
    // The size test comes first because the subtraction is unsigned and would wrap round for a
    // name shorter than the suffix.
    return s.size() >= fin.size() && s.compare(s.size() - fin.size(), fin.size(), fin) == 0;
}

// The first element child: what an <Element> of a Resolve vector holds.
pugi::xml_node premier_element(const pugi::xml_node& n) {
    // Text and comment nodes are passed over. An empty <Element> gives a null node, which callers
    // test or read as empty.
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return c;
    return {};
}

pugi::xml_node par_id(const pugi::xml_node& racine, const char* balise, const std::string& id) {
    // A missing attribute reads as an empty string in pugixml, so an empty id would match the
    // first node that has no DbId. A null `balise` accepts any element name.
    if (id.empty()) return {};
    return racine.find_node([&](const pugi::xml_node& n) {
        return (!balise || std::strcmp(n.name(), balise) == 0) && id == n.attribute("DbId").value();
    });
}

int valeur_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The active version of the item's grade table, when it carries a correction: its body's bytes.
std::optional<std::string> corps_etalonnage(const pugi::xml_node& e) {
    pugi::xml_node table = e.child("pLmVerTable").child("ListMgt::LmVersionTable");
    if (!table) return std::nullopt;
    const std::string active = texte_enfant(table, "pActive");
    pugi::xml_node version;
    // The first version found is kept as a default, and the one named by pActive replaces it. With
    // versions A, B, C and B active, A is taken and then B; if pActive names none of them, A
    // stays.
    for (pugi::xml_node el : table.child("Locals").children("Element")) {
        pugi::xml_node v = el.child("ListMgt::LmVersion");
        if (v && (!version || active == v.attribute("DbId").value())) version = v;
    }
    if (!version || texte_enfant(version, "HasCorrection") != "true") return std::nullopt;
    const std::string hex = texte_enfant(version, "Body");
    std::string octets;
    // Two hexadecimal digits make one byte: "1f" gives 1 * 16 + 15 = 31. A last unpaired digit is
    // ignored, while one invalid character discards the whole body. An empty Body gives an empty
    // string, which is distinct from no correction at all.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int haut = valeur_hex(hex[i]), bas = valeur_hex(hex[i + 1]);
        if (haut < 0 || bas < 0) return std::nullopt;
        octets += static_cast<char>(haut * 16 + bas);
    }
    return octets;
}

ElementArchive lire_element(const pugi::xml_node& e) {
    ElementArchive out;
    out.id = e.attribute("DbId").value();
    out.balise = e.name();
    out.nom = texte_enfant(e, "Name");
    out.debut = entier_enfant(e, "Start");
    out.duree = entier_enfant(e, "Duration");
    out.entree = entier_enfant(e, "In");
    out.media_ref = texte_enfant(e, "MediaRef");
    out.chemin_media = texte_enfant(e, "MediaFilePath");
    // A missing start time becomes 0.0, so callers cannot tell it from media that really starts at
    // zero.
    out.media_debut_s = reel_enfant(e, "MediaStartTime").value_or(0.0);
    out.cadence_media = double_hex(texte_enfant(e, "MediaFrameRate"));
    out.etalonnage = corps_etalonnage(e);
    return out;
}

const char* vecteur_pistes(TypePisteArchive type) {
    switch (type) {
        case TypePisteArchive::video: return "VideoTrackVec";
        case TypePisteArchive::audio: return "AudioTrackVec";
        case TypePisteArchive::sous_titres: return "SubtitleTrackVec";
    }
    // Reached only for a value outside the enumeration, which a cast from an integer can produce.
    return "VideoTrackVec";
}

SequenceArchive lire_sequence(const pugi::xml_node& racine) {
    SequenceArchive s;
    s.id_conteneur = racine.attribute("DbId").value();
    for (auto type : {TypePisteArchive::video, TypePisteArchive::audio, TypePisteArchive::sous_titres}) {
        // Indexes restart at 1 for each track vector and count real tracks only: with a track, an
        // empty <Element> and another track, the indexes are 1 and 2.
        int index = 0;
        for (pugi::xml_node el : racine.child(vecteur_pistes(type)).children("Element")) {
            pugi::xml_node t = premier_element(el);
            if (!t) continue;
            PisteArchive p;
            p.id = t.attribute("DbId").value();
            // The type written in the track itself is read first; the vector it sits in supplies
            // the fallback.
            p.type = static_cast<TypePisteArchive>(entier_enfant(t, "Type", static_cast<int>(type)));
            p.index = ++index;
            // The sequence is identified through its tracks, and the first non-empty reference is
            // kept. A container without tracks leaves id_sequence empty.
            if (s.id_sequence.empty()) s.id_sequence = texte_enfant(t, "Sequence");
            for (pugi::xml_node it : t.child("Items").children("Element"))
                if (pugi::xml_node item = premier_element(it)) p.elements.push_back(lire_element(item));
            s.pistes.push_back(std::move(p));
        }
    }
    return s;
}

// MediaExtents packs two numbers, the start then the duration, and either one falls back to 0. The
// rate is left empty when unreadable, so that each caller can choose its own default.
void lire_sequence_pool(const pugi::xml_node& seq, std::optional<double>& cadence, double& debut_s, double& duree_s) {
    cadence = double_hex(texte_enfant(seq, "FrameRate"));
    const std::string extents = texte_enfant(seq, "MediaExtents");
    debut_s = double_hex(extents, 0).value_or(0.0);
    duree_s = double_hex(extents, 1).value_or(0.0);
}

}  // namespace

// The pointer leads into `pistes`: it is valid only while this SequenceArchive lives and its
// tracks are not changed. Do not call this on a temporary and keep the result.
const PisteArchive* SequenceArchive::piste(TypePisteArchive type, int index) const {
    for (const auto& p : pistes)
        if (p.type == type && p.index == index) return &p;
    return nullptr;
}

std::string uuid_aleatoire() {
    // One generator per thread, seeded once, so concurrent calls share no state and need no lock.
    static thread_local std::mt19937_64 generateur{std::random_device{}()};
    std::uniform_int_distribution<std::uint64_t> d;
    std::uint64_t a = d(generateur), b = d(generateur);
    // The masks clear the bits the standard fixes before setting them. A third group of 1234
    // becomes 4234, and the fourth group starts with 8, 9, a or b.
    a = (a & 0xffffffffffff0fffull) | 0x0000000000004000ull;  // version 4
    b = (b & 0x3fffffffffffffffull) | 0x8000000000000000ull;  // RFC 4122 variant
    // The two 64-bit halves give groups of 8, 4 and 4 digits, then 4 and 12. Zero padding keeps
    // the length constant when a group has a small value.
    return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", a >> 32, (a >> 16) & 0xffff, a & 0xffff, b >> 48,
                       b & 0xffffffffffffull);
}

// Only the file name, without its folder, is passed on for use in error messages.
ArchiveResolve ArchiveResolve::lire(const fs::path& fichier, const LimitesArchive& limites) {
    return depuis_entrees(lire_zip(fichier, limites), limites, fichier.filename().string());
}

ArchiveResolve ArchiveResolve::depuis_entrees(std::vector<EntreeZip> entrees, const LimitesArchive& limites,
                                              const std::string& nom) {
    ArchiveResolve a;
    // The entries were taken by value, so raw contents can be moved out without a copy. The suffix
    // test is case-sensitive, and a null `doc` is what marks an entry as raw for the other
    // methods. `forme` is kept with the document because writing it back needs it.
    for (auto& e : entrees) {
        Entree entree{e.nom, {}, nullptr, {}};
        if (finit_par(e.nom, ".xml")) {
            entree.doc = std::make_unique<pugi::xml_document>();
            entree.forme = lire_document_xml(*entree.doc, e.contenu, nom + " : " + e.nom, limites.profondeur_xml_max);
        } else {
            entree.brut = std::move(e.contenu);
        }
        a.entrees_.push_back(std::move(entree));
    }
    // Checked once everything is loaded, since entries may come in any order. A project.xml whose
    // root is not SM_Project is refused as well as a missing one. The queries below count on both
    // roots being there.
    if (!a.racine(PROJET) || std::string(a.racine(PROJET).name()) != "SM_Project" || !a.racine(POOL))
        throw ErreurArchive(
            fmt::format("« {} » n'est pas une archive DaVinci Resolve : il y manque {} ou {}.", nom, PROJET, POOL));
    return a;
}

void ArchiveResolve::ecrire(const fs::path& fichier) const { ecrire_zip(fichier, entrees()); }

std::vector<EntreeZip> ArchiveResolve::entrees() const {
    std::vector<EntreeZip> out;
    // A parsed entry is written from its document, so edits are included; a raw one goes out byte
    // for byte.
    for (const auto& e : entrees_) out.push_back({e.nom, e.doc ? texte_document_xml(*e.doc, e.forme) : e.brut});
    return out;
}

// Null means that the entry is absent or that it is raw. The document stays owned by the archive,
// so the pointer must not outlive it.
pugi::xml_document* ArchiveResolve::document(const std::string& nom_entree) {
    for (auto& e : entrees_)
        if (e.nom == nom_entree) return e.doc.get();
    return nullptr;
}
const pugi::xml_document* ArchiveResolve::document(const std::string& nom_entree) const {
    for (const auto& e : entrees_)
        if (e.nom == nom_entree) return e.doc.get();
    return nullptr;
}

// A pugixml node is a light handle on the tree, not a copy: changing it changes the archive even
// though this method is const. definir_version_projet relies on that.
pugi::xml_node ArchiveResolve::racine(const std::string& nom_entree) const {
    const pugi::xml_document* d = document(nom_entree);
    return d ? d->document_element() : pugi::xml_node();
}

std::optional<int> ArchiveResolve::version_projet() const {
    pugi::xml_node v = racine(PROJET).child("ProjectVersion");
    // Missing and empty are set apart from a number here, because as_int answers 0 for text it
    // cannot read.
    if (!v || std::string(v.text().as_string()).empty()) return std::nullopt;
    return v.text().as_int();
}

void ArchiveResolve::definir_version_projet(int version) {
    // Changes the document in memory only; the file on disk follows when ecrire is called.
    poser_enfant(racine(PROJET), "ProjectVersion", std::to_string(version));
}

std::optional<TamponVersion> ArchiveResolve::tampon() const {
    const pugi::xml_document* d = document(PROJET);
    return d ? tampon_document(*d) : std::nullopt;
}

std::string ArchiveResolve::nom_projet() const { return texte_enfant(racine(PROJET), "ProjectName"); }

std::vector<TimelineArchive> ArchiveResolve::timelines() const {
    std::vector<TimelineArchive> out;
    // From 18 the project lists its timelines' ids (TimelineHandleVec) and the pool holds their
    // records. An older project does not list them there: every Sm2Timeline record of the
    // project and of the pool is then taken, in the documents' order.
    std::vector<pugi::xml_node> records;
    const pugi::xml_node pool = racine(POOL);
    // The project's own order is kept, and a listed id with no record in the Master pool document
    // is skipped.
    for (pugi::xml_node el : racine(PROJET).child("TimelineHandleVec").children("Element"))
        if (pugi::xml_node tl = par_id(pool, "Sm2Timeline", el.text().as_string())) records.push_back(tl);
    // Tests whether the list exists, not whether it gave any record: a list that is present but
    // empty means no timelines and must not start the wide search.
    if (!racine(PROJET).child("TimelineHandleVec")) {
        // The same timeline may have a record in several places; the ids already seen keep the
        // first one met.
        std::set<std::string> vus;
        for (const auto& e : entrees_) {
            if (!e.doc || (e.nom != PROJET && !commence_par(e.nom, "MediaPool/"))) continue;
            struct Releve : pugi::xml_tree_walker {
                std::set<std::string>& vus;
                std::vector<pugi::xml_node>& records;
                Releve(std::set<std::string>& v, std::vector<pugi::xml_node>& r) : vus(v), records(r) {}
                bool for_each(pugi::xml_node& n) override {
                    if (std::strcmp(n.name(), "Sm2Timeline") == 0 && n.attribute("DbId") &&
                        vus.insert(n.attribute("DbId").value()).second)
                        records.push_back(n);
                    // Returning false would stop the traversal at this node, so true is returned
                    // after a match too.
                    return true;
                }
            } releve(vus, records);
            e.doc->traverse(releve);
        }
    }
    for (pugi::xml_node tl : records) {
        TimelineArchive t;
        t.id = tl.attribute("DbId").value();
        t.nom = texte_enfant(tl, "Name");
        t.id_clip = texte_enfant(tl, "MpTimelineClip");
        pugi::xml_node seq = tl.child("Sequence").child("Sm2Sequence");
        t.id_sequence = seq.attribute("DbId").value();
        std::optional<double> cadence;
        double debut_s = 0, duree_s = 0;
        lire_sequence_pool(seq, cadence, debut_s, duree_s);
        // The rate must be settled before the two conversions that use it. A start of 3600 s at 24
        // frames per second gives frame 86400.
        t.cadence = cadence.value_or(24.0);
        t.premiere_image = seconds_to_frames(debut_s, t.cadence);
        t.duree = seconds_to_frames(duree_s, t.cadence);
        t.id_conteneur = conteneur_de_sequence(t.id_sequence);
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<SequenceArchive> ArchiveResolve::sequences() const {
    std::vector<SequenceArchive> out;
    for (const auto& e : entrees_)
        if (e.doc && commence_par(e.nom, "SeqContainer/")) out.push_back(lire_sequence(e.doc->document_element()));
    return out;
}

std::optional<SequenceArchive> ArchiveResolve::sequence(const std::string& id_conteneur) const {
    // The entry named after the container is tried first, which avoids reading the other
    // sequences. Failing that, the containers are compared by the DbId of their root, for entries
    // named otherwise.
    if (pugi::xml_node r = racine("SeqContainer/" + id_conteneur + ".xml")) return lire_sequence(r);
    for (auto& s : sequences())
        if (s.id_conteneur == id_conteneur) return s;
    return std::nullopt;
}

std::optional<SequenceArchive> ArchiveResolve::sequence_de_timeline(const std::string& id_timeline) const {
    // Nothing is returned for an unknown timeline and for one whose sequence no container refers
    // to. Each call rebuilds the full timeline list, so fetch it once when handling many.
    for (const auto& t : timelines())
        if (t.id == id_timeline && !t.id_conteneur.empty()) return sequence(t.id_conteneur);
    return std::nullopt;
}

std::string ArchiveResolve::conteneur_de_sequence(const std::string& id_sequence) const {
    // Without this test, an empty id would equal the missing Sequence of any track that has none,
    // and return an unrelated container.
    if (id_sequence.empty()) return {};
    for (const auto& e : entrees_) {
        if (!e.doc || !commence_par(e.nom, "SeqContainer/")) continue;
        pugi::xml_node r = e.doc->document_element();
        // The link is read backwards, from a track to its sequence, and the answer is the
        // container's DbId, not the sequence's. One matching track is enough, whatever its type.
        for (auto type : {TypePisteArchive::video, TypePisteArchive::audio, TypePisteArchive::sous_titres})
            for (pugi::xml_node el : r.child(vecteur_pistes(type)).children("Element"))
                if (texte_enfant(premier_element(el), "Sequence") == id_sequence) return r.attribute("DbId").value();
    }
    return {};
}

std::vector<ClipPoolArchive> ArchiveResolve::clips_pool() const {
    std::vector<ClipPoolArchive> out;
    const pugi::xml_node pool = racine(POOL);
    // Every <MediaVec> of the Master bin and of the bins inside it.
    std::vector<pugi::xml_node> vecteurs;
    // find_node serves as a plain walk here: the predicate answers false for each node, so the
    // search never stops early and visits nested bins too.
    pool.find_node([&](const pugi::xml_node& n) {
        if (std::strcmp(n.name(), "MediaVec") == 0) vecteurs.push_back(n);
        return false;
    });
    for (const pugi::xml_node& v : vecteurs)
        for (pugi::xml_node el : v.children("Element")) {
            pugi::xml_node c = premier_element(el);
            if (!c) continue;
            ClipPoolArchive clip;
            clip.id = c.attribute("DbId").value();
            clip.balise = c.name();
            clip.nom = texte_enfant(c, "Name");
            clip.type_video = texte_enfant(c.child("Video").child("BtVideoInfo"), "Type");
            pugi::xml_node tl = c.child("TimelineSharedHandle").child("Sm2Timeline");
            clip.id_timeline = tl.attribute("DbId").value();
            // A timeline's clip takes the sequence of its own record; any other clip takes the
            // first Sm2Sequence found at any depth beneath it.
            pugi::xml_node seq =
                tl ? tl.child("Sequence").child("Sm2Sequence")
                   : c.find_node([](const pugi::xml_node& n) { return std::strcmp(n.name(), "Sm2Sequence") == 0; });
            clip.id_sequence = seq.attribute("DbId").value();
            // A clip with no sequence is still listed, with an empty sequence id and its rate,
            // start and duration left at their defaults.
            if (seq) lire_sequence_pool(seq, clip.cadence, clip.debut_s, clip.duree_s);
            out.push_back(std::move(clip));
        }
    return out;
}

}  // namespace vireline::ostravel::resolve
