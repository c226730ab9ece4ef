/*
 * Places clips on a simulated Resolve timeline and answers, by method name, the scripting calls
 * made on a timeline and on its items. placer turns one append record into items: it checks the
 * source range and the tracks first and inserts last, so a refused record adds no item. Both
 * traiter methods are chains of name comparisons over shared state, the TimelineSim and its Plan
 * objects, which the script-side wrappers point to rather than copy. Item positions are absolute
 * timeline frames with an exclusive end, while source positions count in the media's own rate, so
 * lengths are converted whenever the two rates differ.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include "ostravel/resolve/images.h"
#include "ostravel/resolve/simulateur_objets.h"

namespace vireline::ostravel::resolve::sim {

// Gives the exclusive end of the last item, which is also where the next append lands. A track
// without items answers the timeline's first frame, not 0, so a first clip starts at debut.
std::int64_t TimelineSim::fin_piste(const Piste& piste) const {
    std::int64_t f = debut;
    for (const auto& p : piste.plans) f = std::max(f, p->fin);
    return f;
}

double TimelineSim::cadence() const {
    // A missing, unreadable or non-positive rate falls back to 24, so callers that divide by the
    // result never meet zero.
    auto it = reglages.find("timelineFrameRate");
    auto n = it == reglages.end() ? std::nullopt : Valeur(it->second).nombre();
    return (n && *n > 0) ? *n : 24.0;
}

std::int64_t TimelineSim::fin() const {
    // Starting from debut makes an empty timeline end where it starts, so a nested empty timeline
    // has a length of 0 and placer refuses it.
    std::int64_t f = debut;
    for (const auto& [type, liste] : pistes)
        for (const auto& p : liste) f = std::max(f, fin_piste(p));
    return f;
}

// Tracks alone do not count: a timeline with several tracks and no item is still empty, and
// SetSetting may still change its frame rate.
bool TimelineSim::vide() const {
    for (const auto& [type, pistes] : pistes)
        for (const auto& p : pistes)
            if (!p.plans.empty()) return false;
    return true;
}

// --- placing on a timeline -----------------------------------------------------------------

Piste* piste(TimelineSim& t, const std::string& type, std::int64_t index) {
    // Track numbers start at 1 as in the scripting calls, and find is used so that asking for an
    // unknown type does not create it. The pointer refers into the track vector: adding a track of
    // that type can move the elements and leave it dangling, so it must not be kept across
    // AddTrack.
    auto it = t.pistes.find(type);
    if (it == t.pistes.end() || index < 1 || index > static_cast<std::int64_t>(it->second.size())) return nullptr;
    return &it->second[static_cast<std::size_t>(index - 1)];
}

// Ranges are half-open, so an item ending at 100 and one starting at 100 do not collide. sauf
// leaves one item out of the test, which SetSpeed needs because a resized item would otherwise
// collide with itself.
bool libre(const Piste& p, std::int64_t debut, std::int64_t fin, const Plan* sauf) {
    for (const auto& x : p.plans)
        if (x.get() != sauf && x->debut < fin && debut < x->fin) return false;
    return true;
}

void inserer(Piste& p, std::shared_ptr<Plan> plan) {
    // Keeps the track sorted by start frame, which this search itself relies on; an item with an
    // equal start goes after the existing ones. Overlap is not tested here, so callers ask libre
    // first.
    auto pos = std::upper_bound(p.plans.begin(), p.plans.end(), plan->debut,
                                [](std::int64_t d, const std::shared_ptr<Plan>& x) { return d < x->debut; });
    p.plans.insert(pos, std::move(plan));
}

std::shared_ptr<Plan> nouveau_plan(EtatSimulateur& e, const std::shared_ptr<Media>& media, const std::string& type) {
    // Builds an item that belongs to no track yet: the caller still sets its timeline and source
    // ranges and inserts it. A null media gives an empty name.
    auto p = std::make_shared<Plan>();
    p->uid = e.nouvel_uid();
    p->media = media;
    p->nom = media ? media->proprietes["Clip Name"] : std::string();
    p->type_piste = type;
    p->proprietes = type == "video" ? proprietes_video() : type == "subtitle" ? proprietes_sous_titre() : Dict{};
    // A video item starts with one node, so SetCDL accepts NodeIndex 1 on it at once; other types
    // start with none.
    if (type == "video") p->noeuds.push_back({});
    return p;
}

namespace {

// The tolerance treats a rounded rate and its exact fraction as one: 23.976 and 24000/1001 differ
// by about 0.00002, whereas 23.976 and 24 differ by 0.024 and stay distinct.
bool memes_cadences(double a, double b) { return std::fabs(a - b) < 0.0005; }

// Source frames at `source_fps` as timeline frames at `timeline_fps`: rounded down, as
// Resolve does (a range sized to fill a slot lands one frame short across rates).
std::int64_t vers_timeline(std::int64_t frames, double source_fps, double timeline_fps) {
    if (memes_cadences(source_fps, timeline_fps)) return frames;
    // Example: 100 source frames at 24 on a 25 fps timeline give 104.17, hence 104. The small
    // addition keeps a product that should be whole, but comes out a hair below it in floating
    // point, from losing a frame.
    return static_cast<std::int64_t>(std::floor(static_cast<double>(frames) * timeline_fps / source_fps + 1e-9));
}

// A media's rate and length: a nested timeline counts in its own rate, from its first frame.
double cadence_media(const Media& m) {
    if (auto t = m.timeline.lock()) return t->cadence();
    return m.fps > 0 ? m.fps : 24.0;
}
std::int64_t images_media(const Media& m) {
    // Measured at each call, so the length follows later edits of the nested timeline.
    if (auto t = m.timeline.lock()) return t->fin() - t->debut;
    return m.frames;
}

}  // namespace

// One record of AppendToTimeline.
Placement placer(EtatSimulateur& e, TimelineSim& t, const Valeur& brut) {
    // Three outcomes are possible: an empty Placement for a refusal, an item with false when it
    // was placed, and an item with true when the answer holds an item that was never put on the
    // timeline.
    AppendRecord r = AppendRecord::depuis_valeur(brut);
    auto objet = std::dynamic_pointer_cast<ObjMedia>(r.mediaPoolItem.objet());
    if (!objet) return {};
    auto media = objet->media;
    // No scripting call places a subtitle file; only 1 (picture) and 2 (sound) are media types.
    if (media->sous_titres || (r.mediaType && *r.mediaType != 1 && *r.mediaType != 2)) return {};
    auto imbriquee = media->timeline.lock();
    // A timeline cannot be placed on itself.
    if (imbriquee.get() == &t) return {};
    const std::int64_t index = r.trackIndex.value_or(1);
    const double cadence = t.cadence();
    const double cadence_clip = cadence_media(*media);
    const std::int64_t frames = images_media(*media);

    // Source frames count from the file's first frame, whatever its start timecode.
    const std::int64_t s = r.startFrame.value_or(0);
    const std::int64_t f = r.endFrame.value_or(frames);
    // The limit applies only to an endFrame the record really gives. For a 100-frame clip, leaving
    // it out uses 0 to 100, while an explicit 100 is refused and 99 is the highest accepted,
    // unless the option allows 100.
    const std::int64_t borne = e.options.fin_egale_frames_acceptee ? frames : frames - 1;
    if (s < 0 || f <= s || f > frames || (r.endFrame && f > borne)) return {};
    // A nested timeline counts as picture without sound. Without a mediaType the record takes
    // whatever the media has; with one, it takes that stream alone and is refused if the media
    // lacks it.
    const bool a_image = media->video || imbriquee;
    const bool a_son = media->audio && !imbriquee;
    const bool video = r.mediaType ? *r.mediaType == 1 : a_image;
    const bool audio = r.mediaType ? *r.mediaType == 2 : a_son;
    if ((video && !a_image) || (audio && !a_son) || (!video && !audio)) return {};
    const std::int64_t duree = vers_timeline(f - s, cadence_clip, cadence);
    // Rounding down can leave nothing: one source frame at 60 fps on a 24 fps timeline is 0.4, so
    // 0, and an item without length must not reach a track.
    if (duree < 1) return {};

    Piste* pv = video ? piste(t, "video", index) : nullptr;
    // The picture decides for the whole record: a missing or locked video track also refuses the
    // clip's sound.
    if (video && (!pv || pv->verrouillee)) return {};
    std::int64_t debut;
    if (r.recordFrame) {
        // An absolute frame; below the timeline's first frame Resolve's behaviour is not
        // recorded: refused here, so that no caller counts on it.
        if (*r.recordFrame < t.debut) return {};
        debut = *r.recordFrame;
    } else if (video) {
        // Without a recordFrame the clip goes to the end of its track. When picture and sound go
        // together, the video track alone sets the start, and the sound follows it to stay in
        // sync.
        debut = t.fin_piste(*pv);
    } else {
        Piste* pa = piste(t, "audio", index);
        if (!pa) return {};
        debut = t.fin_piste(*pa);
    }
    const std::int64_t fin = debut + duree;
    auto fantome = [&]() -> Placement {
        // The earlier item wins; the answer may still hold an item that is not on the timeline.
        if (!e.options.fantomes) return {};
        auto plan = nouveau_plan(e, media, video ? "video" : "audio");
        // The blank uid marks an item that is on no track; it still carries the ranges it would
        // have had.
        plan->uid.clear();
        plan->debut = debut;
        plan->fin = fin;
        plan->source_debut = s;
        plan->source_fin = f;
        return {plan, true};
    };
    // This test and the audio ones below all run before the first insertion, so a clip with sound
    // is placed whole or not at all.
    if (video && !libre(*pv, debut, fin)) return fantome();
    Piste* pa = nullptr;
    if (audio && !video) {
        // Sound on its own must go to the asked track; unlike the sound of a picture clip, it does
        // not look for another one.
        pa = piste(t, "audio", index);
        if (!pa || pa->verrouillee) return {};
        if (!libre(*pa, debut, fin)) return fantome();
    } else if (audio) {
        // The sound of a clip takes the first free audio track from the asked index (which
        // one Resolve takes is not recorded).
        auto& audios = t.pistes["audio"];
        // Tracks below the asked index are not tried: with index 2 the search starts at the second
        // audio track, even if the first is free. Locked or occupied tracks are passed over.
        for (std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(index, 1) - 1); i < audios.size(); ++i) {
            if (!audios[i].verrouillee && libre(audios[i], debut, fin)) {
                pa = &audios[i];
                break;
            }
        }
        if (!pa) return fantome();
    }
    std::shared_ptr<Plan> premier;
    // Picture and sound become two items with their own uids and the same ranges. The video pair
    // comes first, so the picture item is the one returned when both are placed.
    for (auto [p, type] : {std::pair{pv, "video"}, std::pair{pa, "audio"}}) {
        if (!p) continue;
        auto plan = nouveau_plan(e, media, type);
        plan->debut = debut;
        plan->fin = fin;
        plan->source_debut = s;
        plan->source_fin = f;
        inserer(*p, plan);
        if (!premier) premier = plan;
    }
    return {premier, false};
}

// --- Timeline ------------------------------------------------------------------------------

namespace {

// The plural calls of 21.1 (GetSettings/SetSettings, GetProperties/SetProperties): the whole
// dictionary read through the singular handler without a key, each key written through it.
Valeur ecrire_chaque_cle(const Liste& a, const char* methode, const std::function<Valeur(const Liste&)>& ecrire) {
    const Valeur& reglages = arg(a, 0, methode);
    // An empty dictionary counts as a failure, not as nothing to do.
    if (!reglages.est_dict() || reglages.comme_dict().empty()) return false;
    bool tout = true;
    for (const auto& [cle, valeur] : reglages.comme_dict()) {
        // A key that is not text stops the loop, but the keys written before it keep their new
        // values.
        if (!std::holds_alternative<std::string>(cle)) return false;
        // The write must stand to the left of &&: in the other order, one refused key would keep
        // all later ones from being written.
        tout = ecrire(Liste{Valeur(std::get<std::string>(cle)), valeur}).vrai() && tout;
    }
    return tout;
}

}  // namespace

// Calls are tested in order, and a name that nothing matches ends at absente. The marker handler
// sits in the middle of the chain and returns an optional, where a filled one means the call was
// answered there.
Valeur ObjTimeline::traiter(const std::string& m, const Liste& a) {
    TimelineSim& t = *timeline;
    if (m == "GetSettings") return traiter("GetSetting", {});
    if (m == "SetSettings")
        return ecrire_chaque_cle(a, "SetSettings", [&](const Liste& l) { return traiter("SetSetting", l); });
    auto type_piste = [&](const char* methode) {
        std::string type = arg_texte(a, 0, methode);
        // An unknown track type comes back as an empty string, which each caller turns into its
        // own failure answer.
        if (std::find(TYPES_PISTE.begin(), TYPES_PISTE.end(), type) == TYPES_PISTE.end()) return std::string();
        return type;
    };
    if (m == "GetName") return t.nom;
    if (m == "SetName") {
        const std::string nom = arg_texte(a, 0, "SetName");
        for (const auto& autre : projet->timelines)
            if (autre != timeline && autre->nom == nom) return false;
        if (nom.empty()) return false;
        t.nom = nom;
        // The pool entry is renamed too, because item names are taken from that property when an
        // item is created.
        t.entree->proprietes["Clip Name"] = nom;
        return true;
    }
    if (m == "GetUniqueId") return t.uid;
    if (m == "GetSetting") {
        // A timeline on the project's settings answers the project's values (its resolution).
        auto lire = [&](const std::string& cle) -> std::optional<std::string> {
            // The timeline's own value wins when useCustomSettings is "1" or for the two keys
            // named here; otherwise the project's value is used, and the timeline's again only if
            // the project lacks the key. With custom settings off, a key stored on both sides
            // therefore answers the project's value.
            auto it = t.reglages.find(cle);
            if (it != t.reglages.end() &&
                (t.reglages["useCustomSettings"] == "1" || cle == "timelineFrameRate" || cle == "useCustomSettings"))
                return it->second;
            auto p = projet->reglages.find(cle);
            if (p != projet->reglages.end()) return p->second;
            if (it != t.reglages.end()) return it->second;
            return std::nullopt;
        };
        if (a.empty()) {
            Dict d;
            // Merges the keys of both maps. Each key comes from one of the two maps lire searches,
            // so the optional always holds a value when it is dereferenced.
            for (const auto& [k, v] : projet->reglages) d[Cle(k)] = valeur_reglage(k, *lire(k));
            for (const auto& [k, v] : t.reglages) d[Cle(k)] = valeur_reglage(k, *lire(k));
            return d;
        }
        const std::string cle = arg_texte(a, 0, "GetSetting");
        auto v = lire(cle);
        return v ? valeur_reglage(cle, *v) : Valeur(std::string());
    }
    if (m == "SetSetting") {
        const std::string nom = arg_texte(a, 0, "SetSetting");
        const std::string valeur = arg(a, 1, "SetSetting").texte();
        if (nom == "timelineFrameRate") {
            // Only with the timeline's own settings, and before anything is placed on it.
            if (t.reglages["useCustomSettings"] != "1" || !t.vide() || !cadence_valide(valeur)) return false;
            // The rate has to be stored before the next line, since cadence() reads it back and
            // the first frame number depends on it. The playhead then follows, or it would keep a
            // frame counted in the old rate.
            t.reglages[nom] = texte_cadence(*cadence_valide(valeur));
            t.debut = premiere_image(t.cadence());
            t.tete_lecture = t.debut;
            return true;
        }
        if (nom == "timelinePlaybackFrameRate") return false;
        // Other names are stored as given, without a check. While custom settings are off the
        // value is kept, but GetSetting goes on answering the project's one if it has the key.
        t.reglages[nom] = valeur;
        return true;
    }
    if (m == "GetStartFrame") return t.debut;
    if (m == "GetEndFrame") return t.fin();
    if (m == "GetStartTimecode") return timecode_de_frames(t.debut, t.cadence());
    if (m == "SetStartTimecode") {
        auto debut = images_de_timecode(arg_texte(a, 0, "SetStartTimecode"), t.cadence());
        if (!debut) return false;
        // The whole timeline moves with its start.
        const std::int64_t decalage = *debut - t.debut;
        for (auto& [type, pistes] : t.pistes)
            for (auto& p : pistes)
                for (auto& plan : p.plans) {
                    plan->debut += decalage;
                    plan->fin += decalage;
                }
        t.debut = *debut;
        t.tete_lecture += decalage;
        return true;
    }
    if (m == "GetCurrentTimecode") return timecode_de_frames(t.tete_lecture, t.cadence());
    if (m == "SetCurrentTimecode") {
        // Only the absolute timecode the window shows: an elapsed one falls below the start.
        auto frame = images_de_timecode(arg_texte(a, 0, "SetCurrentTimecode"), t.cadence());
        // There is no upper limit: the playhead may stand past the last item.
        if (!frame || *frame < t.debut) return false;
        t.tete_lecture = *frame;
        return true;
    }
    if (m == "GetTrackCount") {
        const std::string type = type_piste("GetTrackCount");
        return type.empty() ? std::int64_t{0} : static_cast<std::int64_t>(t.pistes[type].size());
    }
    if (m == "GetItemListInTrack") {
        const std::string type = type_piste("GetItemListInTrack");
        Piste* p = type.empty() ? nullptr : piste(t, type, arg_entier(a, 1, "GetItemListInTrack"));
        // A missing track answers an empty value, while an existing track without items answers an
        // empty list.
        if (!p) return {};
        Liste l;
        for (const auto& plan : p->plans) l.push_back(objet_plan(etat_, timeline, plan));
        return l;
    }
    if (m == "GetTrackName" || m == "SetTrackName" || m == "GetIsTrackLocked" || m == "SetTrackLock" ||
        m == "GetTrackSubType") {
        // These five calls share one lookup. If the track is missing, the text getters answer an
        // empty string and the others false.
        const std::string type = type_piste(m.c_str());
        Piste* p = type.empty() ? nullptr : piste(t, type, arg_entier(a, 1, m.c_str()));
        if (m == "GetTrackName") return p ? Valeur(p->nom) : Valeur(std::string());
        if (m == "GetTrackSubType") return p ? Valeur(p->sous_type) : Valeur(std::string());
        if (m == "GetIsTrackLocked") return p ? p->verrouillee : false;
        if (!p) return false;
        if (m == "SetTrackName") p->nom = arg_texte(a, 2, "SetTrackName");
        else p->verrouillee = arg(a, 2, "SetTrackLock").vrai();
        return true;
    }
    if (m == "AddTrack") {
        const std::string type = type_piste("AddTrack");
        if (type.empty()) return false;
        auto& pistes = t.pistes[type];
        const std::string sous_type = a.size() > 1 ? a[1].texte() : (type == "audio" ? "mono" : "");
        const char* prefixe = type == "video" ? "Video" : type == "audio" ? "Audio" : "Subtitle";
        // The name comes from the count before insertion: with two video tracks present, the new
        // one is "Video 3".
        pistes.push_back({fmt::format("{} {}", prefixe, pistes.size() + 1), sous_type, false, {}});
        return true;
    }
    if (auto r = traiter_marqueurs(t.marqueurs, m, a)) return *r;
    if (m == "DeleteClips") {
        auto plans = arg_objets<ObjPlan>(a, 0, "DeleteClips");
        if (etat_->page == "fairlight") return false;  // deletes nothing while Fairlight is shown
        const bool ripple = a.size() > 1 && a[1].vrai();
        bool tous = true;
        for (const auto& o : plans) {
            bool trouve = false;
            for (auto& [type, pistes] : t.pistes) {
                for (auto& p : pistes) {
                    // Items are matched by pointer, not by name or position, so the wrapper must
                    // hold the very Plan that stands on the track. Listing the same item twice
                    // makes the second pass fail and the whole answer false.
                    auto it = std::find(p.plans.begin(), p.plans.end(), o->plan);
                    if (it == p.plans.end()) continue;
                    // An item on a locked track stays there and the result becomes false, but the
                    // other items are still deleted.
                    if (p.verrouillee) continue;
                    const std::int64_t duree = o->plan->fin - o->plan->debut;
                    // Length and end are read before the removal. Ripple closes the gap on this
                    // track only: after deleting 100 to 150, an item starting at 200 moves to 150.
                    const std::int64_t fin = o->plan->fin;
                    p.plans.erase(it);
                    if (ripple)
                        for (auto& x : p.plans)
                            if (x->debut >= fin) {
                                x->debut -= duree;
                                x->fin -= duree;
                            }
                    trouve = true;
                }
            }
            tous = tous && trouve;
        }
        return tous;
    }
    if (m == "DuplicateTimeline") {
        const std::string nom = a.empty() ? t.nom + " copy" : arg_texte(a, 0, "DuplicateTimeline");
        for (const auto& autre : projet->timelines)
            if (autre->nom == nom) return {};
        auto copie = nouvelle_timeline(*etat_, *projet, nom);
        copie->reglages = t.reglages;
        copie->debut = t.debut;
        copie->tete_lecture = t.tete_lecture;
        copie->marqueurs = t.marqueurs;
        // Copies the tracks but only the pointers to their items. The loop below replaces each
        // with its own Plan and a fresh uid; without it, moving an item in the copy would move it
        // in the source timeline too.
        copie->pistes = t.pistes;
        for (auto& [type, pistes] : copie->pistes)
            for (auto& p : pistes)
                for (auto& plan : p.plans) {
                    plan = std::make_shared<Plan>(*plan);
                    plan->uid = etat_->nouvel_uid();
                }
        projet->timelines.push_back(copie);
        projet->courant->clips.push_back(copie->entree);
        // The duplicate becomes the project's current timeline.
        projet->timeline_courante = copie;
        return Valeur(std::make_shared<ObjTimeline>(etat_, projet, copie));
    }
    if (m == "Export") return exporter_timeline(*etat_, *projet, t, a);
    // Offered from 21.1 on (reported): measures and sets each item's level.
    if (m == "ApplyGradeFromDRX") {
        // Before 19.1 the timeline applies a still to the items given (from the third argument).
        if (a.size() < 3) return false;
        std::vector<std::shared_ptr<ObjPlan>> plans;
        // The items may come as one list or as separate arguments from the third on. No item at
        // all answers false.
        if (a[2].est_liste()) plans = arg_objets<ObjPlan>(a, 2, "ApplyGradeFromDRX");
        else
            for (std::size_t i = 2; i < a.size(); ++i) plans.push_back(arg_objet<ObjPlan>(a, i, "ApplyGradeFromDRX"));
        bool tout = !plans.empty();
        for (const auto& o : plans)
            tout = ObjGraphe(etat_, o->plan).traiter_pour("ApplyGradeFromDRX", Liste{a[0], a[1]}).vrai() && tout;
        return tout;
    }
    if (m == "NormalizeAudioLevel") return normaliser_son(t, a);
    if (m == "GetNormalizeAudioModes")
        return Liste{Valeur("Sample Peak Program"), Valeur("True Peak Program"), Valeur("ITU-R BS.1770-4"),
                     Valeur("EBU R128"), Valeur("ATSC A/85")};
    absente(m);
}

// --- TimelineItem --------------------------------------------------------------------------

Valeur ObjPlan::traiter(const std::string& m, const Liste& a) {
    Plan& p = *plan;
    if (m == "GetProperties") return traiter("GetProperty", {});
    if (m == "SetProperties")
        return ecrire_chaque_cle(a, "SetProperties", [&](const Liste& l) { return traiter("SetProperty", l); });
    if (m == "GetMediaPoolItem") return objet_media(etat_, p.media);
    if (m == "GetName") return p.nom;
    // An optional flag asks for fractional frames: the simulator's are whole, given as reals.
    const bool fractionnaire = !a.empty() && a[0].vrai();
    // The flag changes only the type of the number, never its value.
    auto cadre = [&](std::int64_t frames) {
        return fractionnaire ? Valeur(static_cast<double>(frames)) : Valeur(frames);
    };
    if (m == "GetStart") return cadre(p.debut);
    if (m == "GetEnd") return cadre(p.fin);
    if (m == "GetDuration") return cadre(p.fin - p.debut);
    // Source frames count in the media's rate from the file's first frame; the end is the sent
    // (exclusive) end when the rates match, one less (inclusive) when they differ.
    const double cadence = timeline->cadence();
    // An item without media counts in the timeline's rate, so no conversion takes place for it.
    const double cadence_clip = p.media ? cadence_media(*p.media) : cadence;
    const bool memes = memes_cadences(cadence, cadence_clip);
    if (m == "GetSourceStartFrame") return p.source_debut;
    if (m == "GetSourceEndFrame") return memes ? p.source_fin : p.source_fin - 1;
    // Seconds in the media's timecode space (its start timecode included).
    const double origine_tc = p.media ? static_cast<double>(p.media->start) : 0.0;
    // Example: a media starting at frame 86400 with an item from source frame 48, at 24 fps, gives
    // 86448 / 24 = 3602 seconds.
    if (m == "GetSourceStartTime") return (origine_tc + static_cast<double>(p.source_debut)) / cadence_clip;
    if (m == "GetSourceEndTime") return (origine_tc + static_cast<double>(p.source_fin)) / cadence_clip;
    if (m == "GetLeftOffset" || m == "GetRightOffset") {
        // The right offset is the unused tail of the media: with 100 frames and a source range of
        // 10 to 60, the left offset is 10 and the right one 40.
        const std::int64_t reste = p.media ? images_media(*p.media) - p.source_fin : 0;
        std::int64_t offset = m == "GetLeftOffset" ? p.source_debut : reste;
        // A sound item counts it in the timeline's rate; a retimed item reads the warped position.
        if (p.type_piste == "audio") offset = vers_timeline(offset, cadence_clip, cadence);
        // Applied after the rate conversion. At 200 percent an offset of 40 reads as 20, at 50
        // percent as 80.
        if (p.vitesse != 100.0) offset = std::llround(static_cast<double>(offset) * 100.0 / p.vitesse);
        return cadre(offset);
    }
    if (m == "GetUniqueId") return p.uid;
    if (m == "GetClipColor") return p.couleur;
    if (m == "SetClipColor") {
        const std::string c = arg_texte(a, 0, "SetClipColor");
        if (!COULEURS_CLIP.count(c)) return false;
        // On a generator or a title Resolve answers True and keeps nothing.
        const std::string type_clip = p.media ? p.media->proprietes["Type"] : std::string();
        if (type_clip != "Generator" && type_clip != "Title") p.couleur = c;
        return true;
    }
    if (m == "ClearClipColor") {
        p.couleur.clear();
        return true;
    }
    if (m == "GetSpeed") {
        Dict d;
        d[Cle("Percentage")] = p.vitesse;
        return d;
    }
    if (m == "SetSpeed") {
        const Valeur& reglage = arg(a, 0, "SetSpeed");
        auto pourcentage = reglage["Percentage"].nombre();
        const bool ripple = reglage["RippleTimeline"].vrai();
        if (!pourcentage || *pourcentage < 0 || p.type_piste == "subtitle" || !p.media) return false;
        // Handled apart because the duration below divides by the percentage. The item's range
        // stays unchanged, so no neighbour has to be checked.
        if (*pourcentage == 0) {
            // A freeze frame: the item holds its first frame for the same duration.
            p.vitesse = 0;
            return true;
        }
        Piste* pi = nullptr;
        for (auto& x : timeline->pistes[p.type_piste])
            if (std::find(x.plans.begin(), x.plans.end(), plan) != x.plans.end()) pi = &x;
        // An item that is no longer on any track, for example after DeleteClips, cannot be
        // retimed.
        if (!pi) return false;
        // Computed from the source range rather than the current length, so repeated changes do
        // not pile up rounding. Example: 96 source frames at 24 fps are 4 seconds, 8 at 50
        // percent, hence 200 frames on a 25 fps timeline. The result is at least one frame.
        const std::int64_t duree = std::max<std::int64_t>(
            1, static_cast<std::int64_t>(std::floor(static_cast<double>(p.source_fin - p.source_debut) / cadence_clip *
                                                        100.0 / *pourcentage * cadence +
                                                    1e-9)));
        const std::int64_t ancienne_fin = p.fin;
        const std::int64_t nouvelle_fin = p.debut + duree;
        if (ripple) {
            // Everything after the item, on every track, moves with its end.
            const std::int64_t decalage = nouvelle_fin - ancienne_fin;
            // Compared with the old end, which was saved for this. Going from 100-200 to 100-150
            // moves an item at 200 to 150, on the other tracks as well.
            for (auto& [type, pistes] : timeline->pistes)
                for (auto& x : pistes)
                    for (auto& autre : x.plans)
                        if (autre != plan && autre->debut >= ancienne_fin) {
                            autre->debut += decalage;
                            autre->fin += decalage;
                        }
        } else if (!libre(*pi, p.debut, nouvelle_fin, &p)) {
            return false;
        }
        p.fin = nouvelle_fin;
        p.vitesse = *pourcentage;
        return true;
    }
    // Asked before the property calls, so whatever it answers does not reach them.
    if (auto r = traiter_son(*etat_, *timeline, plan, m, a)) return *r;
    if (m == "GetProperty") {
        if (a.empty()) return p.proprietes;
        auto it = p.proprietes.find(Cle(arg_texte(a, 0, "GetProperty")));
        return it == p.proprietes.end() ? Valeur() : it->second;
    }
    if (m == "SetProperty") {
        auto it = p.proprietes.find(Cle(arg_texte(a, 0, "SetProperty")));
        const Valeur& v = arg(a, 1, "SetProperty");
        // Only properties the item already has can be set; an unknown key is refused, not added.
        if (it == p.proprietes.end()) return false;
        const bool numerique = it->second.est_entier() || it->second.est_reel();
        // Text is refused for a numeric property even if it reads as a number. This check also
        // guarantees the value dereferenced on the next line.
        if (numerique && (!v.nombre() || v.est_texte())) return false;
        // The stored type is kept: an integer property given 1.6 becomes 2, and a real one given 2
        // stays real.
        it->second = it->second.est_entier() ? Valeur(std::llround(*v.nombre())) : numerique ? Valeur(*v.nombre()) : v;
        return true;
    }
    if (m == "SetCDL") {
        // No getter in Resolve: the record is kept for inspection only.
        const Valeur& cdl = arg(a, 0, "SetCDL");
        auto n = cdl["NodeIndex"].nombre();
        const std::string type_clip = p.media ? p.media->proprietes["Type"] : std::string();
        // The index is checked before it is used: NodeIndex starts at 1 and must not exceed the
        // node count, so an item created without nodes, such as a sound item, is refused.
        if (!cdl.est_dict() || !n || *n < 1 || *n > static_cast<double>(p.noeuds.size()) || !p.media ||
            type_clip == "Generator" || type_clip == "Title" || type_clip == "Still")
            return false;
        p.noeuds[static_cast<std::size_t>(*n) - 1].cdl = cdl.comme_dict();
        return true;
    }
    if (m == "AddFlag") {
        const std::string c = arg_texte(a, 0, "AddFlag");
        if (!COULEURS_MARQUEUR.count(c)) return false;
        // A flag is kept once per colour; adding it again still answers true.
        if (std::find(p.drapeaux.begin(), p.drapeaux.end(), c) == p.drapeaux.end()) p.drapeaux.push_back(c);
        return true;
    }
    if (m == "ClearFlags") {
        const std::string c = arg_texte(a, 0, "ClearFlags");
        // "All" empties the list, and any other value removes that colour. The answer is true even
        // when nothing was removed.
        std::erase_if(p.drapeaux, [&](const std::string& x) { return c == "All" || x == c; });
        return true;
    }
    if (m == "GetFlagList") {
        Liste l;
        for (const auto& d : p.drapeaux) l.emplace_back(d);
        return l;
    }
    if (m == "SetLUT" || m == "GetLUT") {
        // The item's own LUT calls of the builds before the node graph: the same nodes.
        if (p.type_piste != "video") return m == "SetLUT" ? Valeur(false) : Valeur(std::string());
        // The graph object works on this same Plan, so a LUT set here is seen through GetNodeGraph
        // as well.
        return ObjGraphe(etat_, plan).traiter_pour(m, a);
    }
    if (m == "GetNodeGraph") {
        if (p.type_piste != "video") return {};
        return Valeur(std::make_shared<ObjGraphe>(etat_, plan));
    }
    if (auto r = traiter_marqueurs(p.marqueurs, m, a)) return *r;
    absente(m);
}

}  // namespace vireline::ostravel::resolve::sim
