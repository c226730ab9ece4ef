/*
 * Converts the simulator's projects and timelines to Resolve archives and back. Writing starts
 * from the timelines and follows their items to the clips, nested timelines and compound clips
 * they use; reading takes the same path in the other direction. Both sides remember what they have
 * already converted by archive id or by address, which keeps shared clips single and stops
 * recursion on nested content. A project import keeps the archive's ids, while a timeline import
 * gives new ones. The last functions check the script's arguments and turn archive errors into
 * plain refusals.
 */
#include "ostravel/resolve/simulateur_archive.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "ostravel/resolve/images.h"
#include "ostravel/resolve/simulateur_objets.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::resolve::sim {

namespace {

// The build the simulator stamps its archives with.
constexpr const char* VERSION_RESOLVE = "21.0.4";
// Fixed whatever version the simulator is set to play: Options::version does not change what the
// archives declare.
constexpr const char* BUILD_RESOLVE = "21.0.4.0005";

TamponVersion tampon_simulateur() { return {BUILD_RESOLVE, std::to_string(version_projet_de(VERSION_RESOLVE))}; }

// Starts from the timeline's first frame, so an empty timeline ends where it begins and has length
// 0. Subtitle tracks count as well.
std::int64_t fin_timeline(const TimelineSim& t) {
    std::int64_t fin = t.debut;
    for (const auto& [type, pistes] : t.pistes)
        for (const auto& p : pistes) fin = std::max(fin, t.fin_piste(p));
    return fin;
}

// Any type other than "audio" and "subtitle" is treated as video.
TypePisteArchive type_archive(const std::string& type) {
    return type == "audio"      ? TypePisteArchive::audio
           : type == "subtitle" ? TypePisteArchive::sous_titres
                                : TypePisteArchive::video;
}

// --- writing -------------------------------------------------------------------------------

// Whether the item has a file behind it (a shot), or is generated (an adjustment clip, a title).
bool est_genere(const Plan& plan) {
    // Captions come here too, as they are created without media.
    if (!plan.media) return true;
    auto chemin = plan.media->proprietes.find("File Path");
    return chemin == plan.media->proprietes.end() || chemin->second.empty();
}

// The grade of an item as the bytes of its version body (Resolve's is compressed; any
// faithful serialisation serves, since only "graded or not", "changed or not" and the node
// tree are read): nothing when no node holds a LUT or a CDL. The simulator keeps no node's
// own correction (a colour-space transform, say), so a tree of several nodes built by hand on
// a generated item (an adjustment clip's conversion and look nodes) counts as a grade even
// before any LUT is set: it is what the capture of the tree template reads from an export.
// On a shot, labelled nodes alone stay "ungraded", as the colour passes read an untouched clip.
std::optional<std::string> etalonnage(const Plan& plan) {
    // Each node is written as label, 0x1f, LUT, 0x1f, CDL entries as "key=value;", then 0x1e. A
    // node "Look" with LUT "a.cube" and no CDL gives "Look\x1fa.cube\x1f\x1e". All nodes are
    // written, even if only one carries a correction.
    std::string corps;
    // Two bare labelled nodes give a body on an adjustment clip, but nothing on a shot until one
    // of them has a LUT or a CDL.
    bool note = plan.noeuds.size() > 1 && est_genere(plan);
    for (const auto& n : plan.noeuds) {
        corps += n.label + '\x1f' + n.lut + '\x1f';
        for (const auto& [cle, valeur] : n.cdl) {
            corps += (std::holds_alternative<std::string>(cle) ? std::get<std::string>(cle) : std::string()) + '=';
            corps += valeur.texte() + ';';
        }
        // Closes every node, the last included: noeuds_d_etalonnage recognises its own format by
        // this final byte.
        corps += '\x1e';
        note = note || !n.lut.empty() || !n.cdl.empty();
    }
    if (!note) return std::nullopt;
    return corps;
}

// Writes into one archive and remembers the ids it was given. The maps are keyed by address, so
// the simulator's objects must stay in place while an instance is in use.
struct Ecriture {
    EtatSimulateur& etat;
    ArchiveResolve& archive;
    std::map<const Media*, std::string> refs;             // pool clip ids
    std::map<const TimelineSim*, std::string> timelines;  // Sm2Timeline ids

    std::string timeline(const TimelineSim& t) {
        if (auto it = timelines.find(&t); it != timelines.end()) return it->second;
        // The length runs from the first frame: a start of 86400 and a last item ending at 86500
        // give 100.
        const std::string id = archive.ajouter_timeline(t.nom, t.cadence(), t.debut, fin_timeline(t) - t.debut, t.uid);
        // Recorded before the contents are written. Items may lead back to this timeline through a
        // nested clip, and would otherwise add it again without end.
        timelines[&t] = id;
        contenu(id, t);
        return id;
    }

    void contenu(const std::string& id, const TimelineSim& t) {
        // A fixed order, so the archive's tracks do not depend on how the map sorts its keys.
        for (const std::string type : {"video", "audio", "subtitle"}) {
            auto it = t.pistes.find(type);
            if (it == t.pistes.end()) continue;
            const int deja = type == "subtitle" ? 0 : 1;  // a new sequence has one video, one audio track
            // Adds only the missing tracks: three video tracks need two more, two subtitle tracks
            // need both.
            for (int i = deja; i < static_cast<int>(it->second.size()); ++i)
                archive.ajouter_piste(id, type_archive(type));
            int index = 0;
            for (const auto& piste : it->second) {
                // Tracks count from 1, and empty ones are counted too, so that items keep their
                // track number.
                ++index;
                for (const auto& plan : piste.plans)
                    archive.ajouter_element(id, type_archive(type), index, element(t, *plan));
            }
        }
    }

    NouvelElement element(const TimelineSim& t, const Plan& plan) {
        NouvelElement el;
        el.balise = plan.type_piste == "audio"      ? "Sm2TiAudioClip"
                    : plan.type_piste == "subtitle" ? "Sm2TiSubtitleClip"
                                                    : "Sm2TiVideoClip";
        el.id = plan.uid;  // Resolve's archives carry the items' unique ids
        el.etalonnage = etalonnage(plan);
        el.nom = plan.nom;
        el.debut = plan.debut;
        el.duree = plan.fin - plan.debut;
        el.entree = plan.source_debut;  // source frames count from the file's first frame
        // Provisional: the timeline's rate holds only for items without media, and the clip's own
        // rate replaces it below.
        el.cadence_media = t.cadence();
        if (const Media* m = plan.media.get()) {
            // May write a whole nested timeline or compound clip before returning, if this is its
            // first use.
            el.media_ref = ref(*m);
            auto chemin = m->proprietes.find("File Path");
            if (chemin != m->proprietes.end()) el.chemin_media = chemin->second;
            const double cadence = m->fps > 0 ? m->fps : t.cadence();
            el.cadence_media = cadence;
            // The clip's start is stored in seconds, at the clip's own rate: frame 90000 at 25
            // gives 3600.
            el.media_debut_s = static_cast<double>(m->start) / cadence;
        }
        return el;
    }

    // Gives the archive id of a pool clip, writing it on first use. There are three cases: the
    // pool entry of a timeline, a compound clip with its own sequence, and an ordinary clip.
    std::string ref(const Media& m) {
        if (auto it = refs.find(&m); it != refs.end()) return it->second;
        std::string id;
        if (auto nichee = m.timeline.lock()) {
            const std::string id_timeline = timeline(*nichee);
            // The archive makes a timeline's pool clip itself, so its id is looked up and no
            // second clip is added.
            for (const auto& ta : archive.timelines())
                if (ta.id == id_timeline) id = ta.id_clip;
        } else if (m.sequence_composee) {
            const TimelineSim& s = *m.sequence_composee;
            // The clip must be at least as long as its contents: 50 declared frames around
            // contents of 80 give 80.
            id = archive.ajouter_compose(nom_clip(m), s.cadence(),
                                         std::max<std::int64_t>(m.frames, fin_timeline(s) - s.debut));
            // Recorded before the contents for the same reason as in timeline(): an item inside
            // could refer to this clip again.
            refs[&m] = id;
            contenu(id, s);
        } else {
            // A clip flagged with neither picture nor sound is written as video.
            id = archive.ajouter_clip_media(nom_clip(m), m.video || !m.audio, m.audio);
        }
        refs[&m] = id;
        return id;
    }

    static std::string nom_clip(const Media& m) {
        auto it = m.proprietes.find("Clip Name");
        return it == m.proprietes.end() ? std::string() : it->second;
    }
};

// The nodes of a grade body written by `etalonnage` (labels and LUTs; a CDL cannot be read
// back from Resolve either). Nothing for a body in another form (Resolve's own, compressed).
std::optional<std::vector<Noeud>> noeuds_d_etalonnage(const std::string& corps) {
    // The final 0x1e tells this format apart from others; without it the caller keeps the nodes it
    // already has.
    if (corps.empty() || corps.back() != '\x1e') return std::nullopt;
    std::vector<Noeud> out;
    std::size_t debut = 0;
    for (std::size_t fin; (fin = corps.find('\x1e', debut)) != std::string::npos; debut = fin + 1) {
        const std::string noeud = corps.substr(debut, fin - debut);
        const std::size_t a = noeud.find('\x1f');
        // For "Look\x1fa.cube\x1f", a is 4 and b is 11, which gives the label "Look" and the LUT
        // "a.cube". What follows b is the CDL text, left out of the node. A node lacking either
        // separator rejects the whole body.
        const std::size_t b = a == std::string::npos ? a : noeud.find('\x1f', a + 1);
        if (b == std::string::npos) return std::nullopt;
        out.push_back({noeud.substr(0, a), noeud.substr(a + 1, b - a - 1), {}});
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Lists a bin's own clips before those of its sub-bins. The pointers are borrowed and stay valid
// only while the bins keep their clips.
void clips_des_dossiers(const Dossier& d, std::vector<const Media*>& out) {
    for (const auto& c : d.clips) out.push_back(c.get());
    for (const auto& s : d.sous_dossiers) clips_des_dossiers(*s, out);
}

// --- reading -------------------------------------------------------------------------------

std::string nom_libre(const Projet& projet, const std::string& base) {
    auto pris = [&](const std::string& nom) {
        return std::any_of(projet.timelines.begin(), projet.timelines.end(),
                           [&](const auto& t) { return t->nom == nom; });
    };
    if (!pris(base)) return base;
    // Numbering starts at 2: with "Montage" and "Montage 2" taken, the result is "Montage 3".
    for (int n = 2;; ++n)
        if (std::string nom = base + " " + std::to_string(n); !pris(nom)) return nom;
}

// Rebuilds simulator objects from one archive into `projet`. Pool clips and timelines are listed
// once at construction; clip() returns pointers into that list, so it must not change afterwards.
struct Lecture {
    Lecture(EtatSimulateur& e, Projet& p, const ArchiveResolve& a, bool nouveaux)
        : etat(e), projet(p), archive(a), nouveaux_ids(nouveaux), pool(a.clips_pool()), tls(a.timelines()) {}
    EtatSimulateur& etat;
    Projet& projet;
    const ArchiveResolve& archive;
    bool nouveaux_ids;
    std::vector<ClipPoolArchive> pool;
    std::vector<TimelineArchive> tls;
    std::map<std::string, std::shared_ptr<Media>> medias;              // pool clip id → media
    std::map<std::string, std::shared_ptr<TimelineSim>> par_timeline;  // Sm2Timeline id → timeline

    // New ids are needed when importing into a project that may already hold the same timeline; a
    // whole project can keep those of the archive.
    std::string id(const std::string& de_l_archive) { return nouveaux_ids ? etat.nouvel_uid() : de_l_archive; }

    const ClipPoolArchive* clip(const std::string& id_clip) const {
        for (const auto& c : pool)
            if (c.id == id_clip) return &c;
        return nullptr;
    }

    // Returns the timeline already built for this archive id, if there is one. Otherwise it
    // creates it, adds it and its pool entry to the project, and fills it from its sequence.
    std::shared_ptr<TimelineSim> timeline(const TimelineArchive& ta, const std::string& nom) {
        if (auto it = par_timeline.find(ta.id); it != par_timeline.end()) return it->second;
        auto t = nouvelle_timeline(etat, projet, nom_libre(projet, nom));
        t->uid = id(ta.id);
        t->reglages["timelineFrameRate"] = texte_cadence(ta.cadence);
        t->debut = ta.premiere_image;
        if (!nouveaux_ids) t->entree->uid = ta.id_clip;
        // Registered before remplir, so that nested content leading back here finds this timeline
        // and the recursion ends.
        par_timeline[ta.id] = t;
        projet.timelines.push_back(t);
        projet.courant->clips.push_back(t->entree);
        if (auto s = archive.sequence(ta.id_conteneur)) remplir(*t, *s);
        return t;
    }

    void remplir(TimelineSim& t, const SequenceArchive& s) {
        // The archive lists all the tracks, so those a new timeline starts with are removed;
        // keeping them would shift the track numbers.
        t.pistes["video"].clear();
        t.pistes["audio"].clear();
        t.pistes["subtitle"].clear();
        for (const auto& pa : s.pistes) {
            const std::string type = pa.type == TypePisteArchive::audio         ? "audio"
                                     : pa.type == TypePisteArchive::sous_titres ? "subtitle"
                                                                                : "video";
            auto& pistes = t.pistes[type];
            const std::string prefixe = type == "audio" ? "Audio " : type == "video" ? "Video " : "Subtitle ";
            // The name follows from the position within the type: the second audio track becomes
            // "Audio 2". Names are not taken from the archive.
            pistes.push_back({prefixe + std::to_string(pistes.size() + 1), type == "audio" ? "stereo" : "", false, {}});
            for (const auto& el : pa.elements) {
                // Captions and generated items without a media reference get no media.
                std::shared_ptr<Media> m = el.media_ref.empty() ? nullptr : media(el);
                auto plan = nouveau_plan(etat, m, type);
                if (!nouveaux_ids) plan->uid = el.id;
                plan->nom = el.nom;
                plan->debut = el.debut;
                plan->fin = el.debut + el.duree;
                plan->source_debut = el.entree;
                // Only bodies written by this simulator can be read back; with any other, the item
                // keeps the nodes nouveau_plan gave it.
                if (type == "video" && el.etalonnage) {
                    if (auto noeuds = noeuds_d_etalonnage(*el.etalonnage)) plan->noeuds = std::move(*noeuds);
                }
                // The media's rate comes first, then the one stored with the item, then the
                // timeline's.
                const double cadence_source = m && m->fps > 0 ? m->fps : el.cadence_media.value_or(t.cadence());
                // The length is in timeline frames and the source in media frames, so it goes
                // through seconds: 50 frames at 25 last 2 s, or 100 frames of a 50 fps clip. A
                // source start of 10 then ends at 110.
                plan->source_fin =
                    plan->source_debut + seconds_to_frames(frames_to_seconds(el.duree, t.cadence()), cadence_source);
                inserer(pistes.back(), plan);
            }
        }
    }

    // Items with the same reference share one Media, built on first use as a nested timeline, a
    // compound clip or a file.
    std::shared_ptr<Media> media(const ElementArchive& el) {
        if (auto it = medias.find(el.media_ref); it != medias.end()) return it->second;
        const ClipPoolArchive* c = clip(el.media_ref);
        std::shared_ptr<Media> m;
        if (c && !c->id_timeline.empty()) {
            // A timeline the archive lists is built through timeline(), so it appears once in the
            // project whether it is met here or in the main loop.
            for (const auto& ta : tls)
                if (ta.id == c->id_timeline) m = timeline(ta, ta.nom)->entree;
            if (!m) {  // a nested timeline the project does not list: built from its pool record
                TimelineArchive ta{c->id_timeline,
                                   c->nom,
                                   c->id,
                                   c->id_sequence,
                                   archive.conteneur_de_sequence(c->id_sequence),
                                   c->cadence.value_or(24.0),
                                   seconds_to_frames(c->debut_s, c->cadence.value_or(24.0)),
                                   0};
                m = timeline(ta, ta.nom)->entree;
            }
        } else if (c && c->balise == "Sm2MpCompoundClip") {
            m = compose(*c);
        } else {
            m = fichier(el, c);
        }
        medias[el.media_ref] = m;
        return m;
    }

    // Builds the clip and its inner sequence. That sequence belongs to the clip alone and is not
    // added to the project's timelines. A record without a rate counts as 24 fps.
    std::shared_ptr<Media> compose(const ClipPoolArchive& c) {
        const double cadence = c.cadence.value_or(24.0);
        auto m = std::make_shared<Media>();
        m->uid = id(c.id);
        m->fps = cadence;
        m->frames = seconds_to_frames(c.duree_s, cadence);
        m->video = true;
        m->proprietes = {{"Clip Name", c.nom},
                         {"Type", "Compound"},
                         {"File Path", ""},
                         {"FPS", texte_cadence(cadence)},
                         {"Frames", std::to_string(m->frames)},
                         {"Duration", timecode_de_frames(m->frames, cadence)}};
        auto s = std::make_shared<TimelineSim>();
        s->uid = etat.nouvel_uid();
        s->nom = c.nom;
        s->reglages["timelineFrameRate"] = texte_cadence(cadence);
        s->debut = seconds_to_frames(c.debut_s, cadence);  // a compound's contents start at 0
        m->sequence_composee = s;
        // Registered before the contents are read, so a reference back to this clip finds it.
        medias[c.id] = m;
        projet.courant->clips.push_back(m);
        if (auto seq = archive.sequence(archive.conteneur_de_sequence(c.id_sequence))) remplir(*s, *seq);
        return m;
    }

    // A file: probed when it is where the archive says (Resolve links through that path),
    // otherwise an offline clip described by the item.
    std::shared_ptr<Media> fichier(const ElementArchive& el, const ClipPoolArchive* c) {
        std::error_code ec;
        std::shared_ptr<Media> m;
        if (!el.chemin_media.empty() && fs::is_regular_file(el.chemin_media, ec))
            m = importer(etat, projet, el.chemin_media);
        if (!m) {
            const double cadence = el.cadence_media.value_or(24.0);
            // The real length of an offline clip is unknown, so it is taken from the furthest
            // frame any item reaches: items covering 0+50 and 30+100 give 130. A clip no item uses
            // gets 0.
            std::int64_t frames = 0;
            for (const auto& s : archive.sequences())
                for (const auto& p : s.pistes)
                    for (const auto& autre : p.elements)
                        if (autre.media_ref == el.media_ref) frames = std::max(frames, autre.entree + autre.duree);
            m = std::make_shared<Media>();
            m->uid = etat.nouvel_uid();
            m->fps = cadence;
            m->frames = frames;
            m->start = seconds_to_frames(el.media_debut_s, cadence);
            // Without a pool record the clip is assumed to have a picture.
            m->video = !c || c->balise != "Sm2MpAudioClip";
            m->audio = true;
            m->proprietes = {{"File Path", el.chemin_media},
                             {"FPS", texte_cadence(cadence)},
                             {"Frames", std::to_string(frames)},
                             {"Start", std::to_string(m->start)},
                             {"End", std::to_string(m->start + frames - 1)},
                             {"Start TC", timecode_de_frames(m->start, cadence)},
                             {"Duration", timecode_de_frames(frames, cadence)},
                             {"Type", m->video ? "Video + Audio" : "Audio"},
                             {"Online Status", "Offline"}};
        }
        // When ids are kept, the archive's replaces the one just generated, so references by id
        // stay valid. With new ids, the generated one stays.
        if (!nouveaux_ids) m->uid = el.media_ref;
        // The pool record's name wins over the item's, since an item on a timeline can be renamed
        // apart from its clip.
        m->proprietes["Clip Name"] = c ? c->nom : el.nom;
        projet.courant->clips.push_back(m);
        return m;
    }
};

}  // namespace

int version_projet_de(const std::string& version_resolve) {
    // atoi stops at the first character that is not a digit, so "19.1.3" gives 19. Text without a
    // leading number gives 0 and takes the default.
    const int majeure = std::atoi(version_resolve.c_str());
    switch (majeure) {
        case 18: return 11;
        case 19: return 14;
        case 20: return 15;
        default: return 17;
    }
}

ArchiveResolve archive_de_projet(EtatSimulateur& e, const Projet& projet) {
    // The archive draws its ids from the simulator's own counter. The callback holds `e` by
    // reference, so the state must outlive its use.
    ArchiveResolve a = ArchiveResolve::nouvelle(projet.nom, tampon_simulateur(), version_projet_de(VERSION_RESOLVE),
                                                [&e] { return e.nouvel_uid(); });
    Ecriture w{e, a, {}, {}};
    // Timelines go first and bring in the clips they use; the pass over the bins then adds the
    // clips no timeline placed.
    for (const auto& t : projet.timelines) w.timeline(*t);
    std::vector<const Media*> clips;
    clips_des_dossiers(*projet.racine, clips);
    // Entries of timelines are skipped because the archive already made their pool clip; ref()
    // returns the known id for clips already written.
    for (const Media* m : clips)
        if (!m->timeline.lock()) w.ref(*m);
    return a;
}

ArchiveResolve archive_de_timeline(EtatSimulateur& e, const Projet& projet, const TimelineSim& timeline) {
    ArchiveResolve a = ArchiveResolve::nouvelle(projet.nom, tampon_simulateur(), version_projet_de(VERSION_RESOLVE),
                                                [&e] { return e.nouvel_uid(); });
    // Only what this timeline reaches is written: its clips, and the timelines and compounds
    // nested in it.
    Ecriture w{e, a, {}, {}};
    w.timeline(timeline);
    return a;
}

std::shared_ptr<Projet> projet_d_archive(EtatSimulateur& e, const ArchiveResolve& archive, const std::string& nom) {
    // The project joins the simulator's list at once but is not opened. Its current bin is the
    // root, so imported clips land there.
    auto projet = e.nouveau_projet(nom);
    Lecture l(e, *projet, archive, false);
    // The project takes the first timeline's rate; without timelines it keeps the default of 24.
    if (!l.tls.empty()) projet->reglages["timelineFrameRate"] = texte_cadence(l.tls.front().cadence);
    for (const auto& ta : l.tls) l.timeline(ta, ta.nom);
    // Pool clips no timeline uses: kept by name (their file path is in a compressed record).
    for (const auto& c : l.pool) {
        // Skips clips already built while filling the timelines, and the entries that stand for
        // timelines.
        if (l.medias.count(c.id) || !c.id_timeline.empty()) continue;
        if (c.balise == "Sm2MpCompoundClip") {
            l.compose(c);
            continue;
        }
        ElementArchive el;
        el.media_ref = c.id;
        el.nom = c.nom;
        // This item has no media path, so fichier() always describes the clip as offline here.
        l.medias[c.id] = l.fichier(el, &c);
    }
    if (!projet->timelines.empty()) projet->timeline_courante = projet->timelines.front();
    return projet;
}

std::shared_ptr<TimelineSim> timeline_d_archive(EtatSimulateur& e, Projet& projet, const ArchiveResolve& archive,
                                                const std::string& nom) {
    // New ids throughout, so the same file can be imported several times into one project.
    Lecture l(e, projet, archive, true);
    if (l.tls.empty()) return nullptr;
    // Only the first timeline is asked for; others come in only when it nests them.
    auto t = l.timeline(l.tls.front(), nom);
    // An import does not move the user off the timeline already open.
    if (!projet.timeline_courante) projet.timeline_courante = t;
    return t;
}

namespace {

// A missing argument and one of another type are treated alike, so callers have a single case to
// refuse.
std::optional<std::string> texte_arg(const Liste& a, std::size_t i) {
    if (i >= a.size() || !a[i].est_texte()) return std::nullopt;
    return a[i].comme_texte();
}

}  // namespace

bool exporter_timeline(EtatSimulateur& e, const Projet& projet, const TimelineSim& timeline, const Liste& a) {
    const auto chemin = texte_arg(a, 0);
    // Only the live constant: a text (even "EXPORT_DRT"), a boolean or another format's value
    // is refused without a file, as Resolve does. The other formats are not simulated.
    if (!chemin || chemin->empty() || a.size() < 2 || !a[1].est_entier() ||
        std::get<std::int64_t>(a[1].contenu()) != CONSTANTE_EXPORT_DRT)
        return false;
    try {
        // The archive is built only after the arguments are accepted. A failed write becomes False
        // for the script, not an exception.
        archive_de_timeline(e, projet, timeline).ecrire(*chemin);
        return true;
    } catch (const ErreurArchive&) {
        return false;
    }
}

bool exporter_projet(EtatSimulateur& e, const Liste& a) {
    const auto nom = texte_arg(a, 0);
    const auto chemin = texte_arg(a, 1);
    if (!nom || !chemin || chemin->empty()) return false;
    // The project is found by exact name and need not be the open one; an unknown name gives
    // False.
    for (const auto& p : e.projets)
        if (p->nom == *nom) try {
                archive_de_projet(e, *p).ecrire(*chemin);
                return true;
            } catch (const ErreurArchive&) {
                return false;
            }
    return false;
}

bool importer_projet(EtatSimulateur& e, const Liste& a) {
    const auto chemin = texte_arg(a, 0);
    if (!chemin) return false;
    try {
        const ArchiveResolve archive = ArchiveResolve::lire(*chemin);
        // The name comes from the second argument, else from the archive, else from the file:
        // "Film.drp" gives "Film".
        std::string nom = texte_arg(a, 1).value_or("");
        if (nom.empty()) nom = archive.nom_projet();
        if (nom.empty()) nom = fs::path(*chemin).stem().string();
        // Checked before anything is built, because projet_d_archive adds its project to the list
        // immediately.
        for (const auto& p : e.projets)
            if (p->nom == nom) return false;
        projet_d_archive(e, archive, nom);
        return true;
    } catch (const ErreurArchive&) {
        return false;
    }
}

std::shared_ptr<TimelineSim> importer_timeline(EtatSimulateur& e, Projet& projet, const Liste& a) {
    const auto chemin = texte_arg(a, 0);
    if (!chemin) return nullptr;
    // The extension is compared in lower case, so "Film.DRT" is accepted.
    if (minuscules_ascii(fs::path(*chemin).extension().string()) != ".drt") {
        // Other formats are not simulated; Resolve answers None for a taken timelineName too.
        return nullptr;
    }
    // A DRT import ignores every option: the timeline is named after the file.
    try {
        const ArchiveResolve archive = ArchiveResolve::lire(*chemin);
        // If the file's name is already taken by a timeline, nom_libre adds a number to it.
        return timeline_d_archive(e, projet, archive, fs::path(*chemin).stem().string());
    } catch (const ErreurArchive&) {
        return nullptr;
    }
}

}  // namespace vireline::ostravel::resolve::sim
