#include <algorithm>
#include <cmath>

#include "ostravel/resolve/images.h"
#include "ostravel/resolve/simulateur_objets.h"

namespace vireline::ostravel::resolve::sim {

std::int64_t TimelineSim::fin_piste(const Piste& piste) const {
    std::int64_t f = debut;
    for (const auto& p : piste.plans) f = std::max(f, p->fin);
    return f;
}

double TimelineSim::cadence() const {
    auto it = reglages.find("timelineFrameRate");
    auto n = it == reglages.end() ? std::nullopt : Valeur(it->second).nombre();
    return (n && *n > 0) ? *n : 24.0;
}

bool TimelineSim::vide() const {
    for (const auto& [type, pistes] : pistes)
        for (const auto& p : pistes)
            if (!p.plans.empty()) return false;
    return true;
}


// --- placing on a timeline -----------------------------------------------------------------

Piste* piste(TimelineSim& t, const std::string& type, std::int64_t index) {
    auto it = t.pistes.find(type);
    if (it == t.pistes.end() || index < 1 || index > static_cast<std::int64_t>(it->second.size())) return nullptr;
    return &it->second[static_cast<std::size_t>(index - 1)];
}

bool libre(const Piste& p, std::int64_t debut, std::int64_t fin, const Plan* sauf) {
    for (const auto& x : p.plans)
        if (x.get() != sauf && x->debut < fin && debut < x->fin) return false;
    return true;
}

void inserer(Piste& p, std::shared_ptr<Plan> plan) {
    auto pos = std::upper_bound(p.plans.begin(), p.plans.end(), plan->debut,
                                [](std::int64_t d, const std::shared_ptr<Plan>& x) { return d < x->debut; });
    p.plans.insert(pos, std::move(plan));
}


std::shared_ptr<Plan> nouveau_plan(EtatSimulateur& e, const std::shared_ptr<Media>& media, const std::string& type) {
    auto p = std::make_shared<Plan>();
    p->uid = e.nouvel_uid();
    p->media = media;
    p->nom = media ? media->proprietes["Clip Name"] : std::string();
    p->type_piste = type;
    p->proprietes = type == "video" ? proprietes_video() : type == "audio" ? proprietes_audio() : Dict{};
    if (type == "video") p->noeuds.push_back({});
    return p;
}

// A record's place: a frame from the timeline's start when below it, otherwise absolute.
// (Resolve's own counting is its matter; callers use both.)
std::int64_t position_absolue(const TimelineSim& t, std::int64_t record) {
    return record >= t.debut ? record : t.debut + record;
}

// One record of AppendToTimeline. Nothing when Resolve would refuse it.
std::shared_ptr<Plan> placer(EtatSimulateur& e, TimelineSim& t, const Valeur& brut) {
    AppendRecord r = AppendRecord::depuis_valeur(brut);
    auto objet = std::dynamic_pointer_cast<ObjMedia>(r.mediaPoolItem.objet());
    if (!objet) return nullptr;
    auto media = objet->media;
    if (media->timeline.lock()) return nullptr;  // nesting timelines is not simulated
    const std::int64_t index = r.trackIndex.value_or(1);
    const double cadence = t.cadence();

    if (media->sous_titres || r.mediaType == 3) {
        if (!media->sous_titres || (r.mediaType && *r.mediaType != 3) || media->repliques.empty()) return nullptr;
        Piste* p = piste(t, "subtitle", index);
        if (!p || p->verrouillee) return nullptr;
        const std::int64_t origine = r.recordFrame ? position_absolue(t, *r.recordFrame) : t.fin_piste(*p);
        std::vector<std::shared_ptr<Plan>> repliques;
        for (const auto& rep : media->repliques) {
            auto plan = nouveau_plan(e, media, "subtitle");
            plan->nom = rep.texte;
            plan->debut = origine + seconds_to_frames(rep.debut_s, cadence);
            plan->fin = std::max(plan->debut + 1, origine + seconds_to_frames(rep.fin_s, cadence));
            plan->source_debut = seconds_to_frames(rep.debut_s, cadence);
            plan->source_fin = plan->source_debut + (plan->fin - plan->debut);
            if (!libre(*p, plan->debut, plan->fin)) return nullptr;
            for (const auto& autre : repliques)
                if (autre->debut < plan->fin && plan->debut < autre->fin) return nullptr;
            repliques.push_back(plan);
        }
        for (auto& plan : repliques) inserer(*p, plan);
        return repliques.front();
    }

    const std::int64_t origine = e.options.sources_depuis_zero ? 0 : media->start;
    const std::int64_t s = r.startFrame.value_or(origine);
    const std::int64_t f = r.endFrame.value_or(origine + media->frames);
    if (s < origine || f > origine + media->frames || f <= s) return nullptr;
    const bool video = r.mediaType ? *r.mediaType == 1 : media->video;
    const bool audio = r.mediaType ? *r.mediaType == 2 : media->audio;
    if ((video && !media->video) || (audio && !media->audio) || (!video && !audio)) return nullptr;
    const double cadence_clip = media->fps > 0 ? media->fps : cadence;
    const std::int64_t duree = seconds_to_frames(static_cast<double>(f - s) / cadence_clip, cadence);
    if (duree < 1) return nullptr;

    Piste* pv = video ? piste(t, "video", index) : nullptr;
    if (video && (!pv || pv->verrouillee)) return nullptr;
    std::int64_t debut;
    if (r.recordFrame) debut = position_absolue(t, *r.recordFrame);
    else if (video) debut = t.fin_piste(*pv);
    else {
        Piste* pa = piste(t, "audio", index);
        if (!pa) return nullptr;
        debut = t.fin_piste(*pa);
    }
    const std::int64_t fin = debut + duree;
    if (video && !libre(*pv, debut, fin)) return nullptr;
    Piste* pa = nullptr;
    if (audio && !video) {
        pa = piste(t, "audio", index);
        if (!pa || pa->verrouillee || !libre(*pa, debut, fin)) return nullptr;
    } else if (audio) {
        // The sound of a clip takes the first free audio track from the asked index.
        auto& audios = t.pistes["audio"];
        for (std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(index, 1) - 1); i < audios.size(); ++i) {
            if (!audios[i].verrouillee && libre(audios[i], debut, fin)) {
                pa = &audios[i];
                break;
            }
        }
        if (!pa) return nullptr;
    }
    std::shared_ptr<Plan> premier;
    for (auto [p, type] : {std::pair{pv, "video"}, std::pair{pa, "audio"}}) {
        if (!p) continue;
        auto plan = nouveau_plan(e, media, type);
        plan->debut = debut;
        plan->fin = fin;
        plan->source_debut = s;
        plan->source_fin = f;
        plan->origine_source = origine;
        inserer(*p, plan);
        if (!premier) premier = plan;
    }
    return premier;
}

// --- Timeline ------------------------------------------------------------------------------

Valeur ObjTimeline::traiter(const std::string& m, const Liste& a) {
    TimelineSim& t = *timeline;
    auto type_piste = [&](const char* methode) {
        std::string type = arg_texte(a, 0, methode);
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
        t.entree->proprietes["Clip Name"] = nom;
        return true;
    }
    if (m == "GetUniqueId") return t.uid;
    if (m == "GetSetting") {
        if (a.empty()) {
            Dict d;
            for (const auto& [k, v] : t.reglages) d[Cle(k)] = v;
            return d;
        }
        auto it = t.reglages.find(arg_texte(a, 0, "GetSetting"));
        return it == t.reglages.end() ? Valeur(std::string()) : Valeur(it->second);
    }
    if (m == "SetSetting") {
        const std::string nom = arg_texte(a, 0, "SetSetting");
        const std::string valeur = arg(a, 1, "SetSetting").texte();
        if (nom == "timelineFrameRate") {
            // Only with the timeline's own settings, and before anything is placed on it.
            if (t.reglages["useCustomSettings"] != "1" || !t.vide() || !cadence_valide(valeur)) return false;
            t.reglages[nom] = valeur;
            t.debut = premiere_image(t.cadence());
            return true;
        }
        t.reglages[nom] = valeur;
        return true;
    }
    if (m == "GetStartFrame") return t.debut;
    if (m == "GetEndFrame") {
        std::int64_t fin = t.debut;
        for (const auto& [type, pistes] : t.pistes)
            for (const auto& p : pistes) fin = std::max(fin, t.fin_piste(p));
        return fin;
    }
    if (m == "GetTrackCount") {
        const std::string type = type_piste("GetTrackCount");
        return type.empty() ? std::int64_t{0} : static_cast<std::int64_t>(t.pistes[type].size());
    }
    if (m == "GetItemListInTrack") {
        const std::string type = type_piste("GetItemListInTrack");
        Piste* p = type.empty() ? nullptr : piste(t, type, arg_entier(a, 1, "GetItemListInTrack"));
        if (!p) return {};
        Liste l;
        for (const auto& plan : p->plans) l.push_back(objet_plan(etat_, timeline, plan));
        return l;
    }
    if (m == "GetTrackName" || m == "SetTrackName" || m == "GetIsTrackLocked" || m == "SetTrackLock") {
        const std::string type = type_piste(m.c_str());
        Piste* p = type.empty() ? nullptr : piste(t, type, arg_entier(a, 1, m.c_str()));
        if (m == "GetTrackName") return p ? Valeur(p->nom) : Valeur(std::string());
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
        const std::string sous_type = a.size() > 1 ? a[1].texte() : (type == "audio" ? "stereo" : "");
        const char* prefixe = type == "video" ? "Video" : type == "audio" ? "Audio" : "Subtitle";
        pistes.push_back({fmt::format("{} {}", prefixe, pistes.size() + 1), sous_type, false, {}});
        return true;
    }
    if (m == "AddMarker") {
        const std::int64_t frame = arg_entier(a, 0, "AddMarker");
        Marqueur mq{arg_texte(a, 1, "AddMarker"), arg_texte(a, 2, "AddMarker"), arg_texte(a, 3, "AddMarker"),
                    a.size() > 5 ? arg_texte(a, 5, "AddMarker") : std::string(), arg_entier(a, 4, "AddMarker")};
        if (frame < 0 || mq.duree < 1 || !COULEURS_MARQUEUR.count(mq.couleur) || t.marqueurs.count(frame)) return false;
        t.marqueurs[frame] = mq;
        return true;
    }
    if (m == "GetMarkers") {
        Dict d;
        for (const auto& [frame, mq] : t.marqueurs) {
            Dict info;
            info[Cle("color")] = mq.couleur;
            info[Cle("duration")] = mq.duree;
            info[Cle("note")] = mq.note;
            info[Cle("name")] = mq.nom;
            info[Cle("customData")] = mq.donnees;
            d[Cle(frame)] = info;
        }
        return d;
    }
    if (m == "DeleteMarkerByCustomData") {
        const std::string donnees = arg_texte(a, 0, "DeleteMarkerByCustomData");
        for (auto it = t.marqueurs.begin(); it != t.marqueurs.end(); ++it) {
            if (it->second.donnees == donnees) {
                t.marqueurs.erase(it);
                return true;
            }
        }
        return false;
    }
    if (m == "DeleteMarkersByColor") {
        const std::string couleur = arg_texte(a, 0, "DeleteMarkersByColor");
        std::erase_if(t.marqueurs, [&](const auto& e) { return couleur == "All" || e.second.couleur == couleur; });
        return true;
    }
    if (m == "DeleteClips") {
        auto plans = arg_objets<ObjPlan>(a, 0, "DeleteClips");
        const bool ripple = a.size() > 1 && a[1].vrai();
        bool tous = true;
        for (const auto& o : plans) {
            bool trouve = false;
            for (auto& [type, pistes] : t.pistes) {
                for (auto& p : pistes) {
                    auto it = std::find(p.plans.begin(), p.plans.end(), o->plan);
                    if (it == p.plans.end()) continue;
                    if (p.verrouillee) continue;
                    const std::int64_t duree = o->plan->fin - o->plan->debut;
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
        copie->marqueurs = t.marqueurs;
        copie->pistes = t.pistes;
        for (auto& [type, pistes] : copie->pistes)
            for (auto& p : pistes)
                for (auto& plan : p.plans) {
                    plan = std::make_shared<Plan>(*plan);
                    plan->uid = etat_->nouvel_uid();
                }
        projet->timelines.push_back(copie);
        projet->courant->clips.push_back(copie->entree);
        projet->timeline_courante = copie;
        return Valeur(std::make_shared<ObjTimeline>(etat_, projet, copie));
    }
    if (m == "Export") return exporter_timeline(*etat_, *projet, t, a);
    if (m == "NormalizeAudioLevel") return false;  // not simulated
    absente(m);
}

// --- TimelineItem --------------------------------------------------------------------------

Valeur ObjPlan::traiter(const std::string& m, const Liste& a) {
    Plan& p = *plan;
    if (m == "GetMediaPoolItem") return objet_media(etat_, p.media);
    if (m == "GetName") return p.nom;
    if (m == "GetStart") return p.debut;
    if (m == "GetEnd") return p.fin;
    if (m == "GetDuration") return p.fin - p.debut;
    if (m == "GetSourceStartFrame") return p.source_debut;
    if (m == "GetSourceEndFrame") return p.source_fin;
    if (m == "GetLeftOffset") return p.source_debut - p.origine_source;
    if (m == "GetRightOffset") return p.media ? p.origine_source + p.media->frames - p.source_fin : std::int64_t{0};
    if (m == "GetUniqueId") return p.uid;
    if (m == "GetClipColor") return p.couleur;
    if (m == "SetClipColor") {
        const std::string c = arg_texte(a, 0, "SetClipColor");
        if (!COULEURS_CLIP.count(c)) return false;
        p.couleur = c;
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
        if (!pourcentage || *pourcentage <= 0 || p.type_piste == "subtitle" || !p.media) return false;
        Piste* pi = nullptr;
        for (auto& x : timeline->pistes[p.type_piste])
            if (std::find(x.plans.begin(), x.plans.end(), plan) != x.plans.end()) pi = &x;
        if (!pi) return false;
        const double cadence = timeline->cadence();
        const double cadence_clip = p.media->fps > 0 ? p.media->fps : cadence;
        const std::int64_t duree = std::max<std::int64_t>(
            1, seconds_to_frames(static_cast<double>(p.source_fin - p.source_debut) / cadence_clip * 100.0 / *pourcentage,
                                 cadence));
        const std::int64_t ancienne_fin = p.fin;
        const std::int64_t nouvelle_fin = p.debut + duree;
        if (ripple) {
            // Everything after the item, on every track, moves with its end.
            const std::int64_t decalage = nouvelle_fin - ancienne_fin;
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
    if (m == "GetProperty") {
        if (a.empty()) return p.proprietes;
        auto it = p.proprietes.find(Cle(arg_texte(a, 0, "GetProperty")));
        return it == p.proprietes.end() ? Valeur() : it->second;
    }
    if (m == "SetProperty") {
        auto it = p.proprietes.find(Cle(arg_texte(a, 0, "SetProperty")));
        const Valeur& v = arg(a, 1, "SetProperty");
        if (it == p.proprietes.end()) return false;
        const bool numerique = it->second.est_entier() || it->second.est_reel();
        if (numerique && (!v.nombre() || v.est_texte())) return false;
        it->second = it->second.est_entier() ? Valeur(std::llround(*v.nombre())) : numerique ? Valeur(*v.nombre()) : v;
        return true;
    }
    if (m == "SetCDL") {
        const Valeur& cdl = arg(a, 0, "SetCDL");
        auto n = cdl["NodeIndex"].nombre();
        if (!cdl.est_dict() || !n || *n < 1 || *n > static_cast<double>(p.noeuds.size())) return false;
        p.noeuds[static_cast<std::size_t>(*n) - 1].cdl = cdl.comme_dict();
        return true;
    }
    if (m == "AddFlag") {
        const std::string c = arg_texte(a, 0, "AddFlag");
        if (!COULEURS_MARQUEUR.count(c)) return false;
        if (std::find(p.drapeaux.begin(), p.drapeaux.end(), c) == p.drapeaux.end()) p.drapeaux.push_back(c);
        return true;
    }
    if (m == "ClearFlags") {
        const std::string c = arg_texte(a, 0, "ClearFlags");
        std::erase_if(p.drapeaux, [&](const std::string& x) { return c == "All" || x == c; });
        return true;
    }
    if (m == "GetFlagList") {
        Liste l;
        for (const auto& d : p.drapeaux) l.emplace_back(d);
        return l;
    }
    if (m == "GetNodeGraph") {
        if (p.type_piste != "video") return {};
        return Valeur(std::make_shared<ObjGraphe>(etat_, plan));
    }
    absente(m);
}

}  // namespace vireline::ostravel::resolve::sim
