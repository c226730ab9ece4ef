#include <algorithm>
#include <cmath>

#include "ostravel/resolve/images.h"
#include "ostravel/resolve/simulateur_objets.h"

namespace vireline::ostravel::resolve::sim {

// Rates Resolve offers for a project or a timeline.
const std::set<double> CADENCES = {16,     18,     23.976, 24,  25,     29.97, 30,  47.952, 48,
                                   50,     59.94,  60,     72,  95.904, 96,    100, 119.88, 120};
const std::set<std::string> COULEURS_CLIP = {"Orange", "Apricot", "Yellow", "Lime", "Olive",  "Green",
                                             "Teal",   "Navy",    "Blue",   "Purple", "Violet", "Pink",
                                             "Tan",    "Beige",   "Brown",  "Chocolate"};
const std::set<std::string> COULEURS_MARQUEUR = {"Blue", "Cyan",     "Green",  "Yellow", "Red",  "Pink",
                                                 "Purple", "Fuchsia", "Rose",  "Lavender", "Sky", "Mint",
                                                 "Lemon", "Sand",    "Cocoa", "Cream"};
const std::vector<std::string> TYPES_PISTE = {"video", "audio", "subtitle"};

std::optional<double> cadence_valide(const std::string& texte) {
    auto n = Valeur(texte).nombre();
    if (!n) return std::nullopt;
    for (double c : CADENCES)
        if (std::fabs(c - *n) < 0.0005) return c;
    return std::nullopt;
}

std::int64_t premiere_image(double cadence) { return 3600 * std::max<std::int64_t>(1, std::llround(cadence)); }

Dict proprietes_video() {
    Dict d;
    for (const char* k : {"Pan", "Tilt", "RotationAngle", "AnchorPointX", "AnchorPointY", "Pitch", "Yaw", "CropLeft",
                          "CropRight", "CropTop", "CropBottom", "CropSoftness"})
        d[Cle(k)] = 0.0;
    d[Cle("ZoomX")] = 1.0;
    d[Cle("ZoomY")] = 1.0;
    d[Cle("Opacity")] = 100.0;
    d[Cle("FlipX")] = false;
    d[Cle("FlipY")] = false;
    d[Cle("CompositeMode")] = 0;
    d[Cle("RetimeProcess")] = 0;
    d[Cle("Scaling")] = 0;
    return d;
}

Dict proprietes_audio() {
    Dict d;
    d[Cle("AudioVolume")] = 0.0;
    d[Cle("AudioPan")] = 0.0;
    return d;
}


Valeur objet_media(const std::shared_ptr<EtatSimulateur>& e, const std::shared_ptr<Media>& m) {
    return m ? Valeur(std::make_shared<ObjMedia>(e, m)) : Valeur();
}
Valeur objet_plan(const std::shared_ptr<EtatSimulateur>& e, const std::shared_ptr<TimelineSim>& t,
                  const std::shared_ptr<Plan>& p) {
    return p ? Valeur(std::make_shared<ObjPlan>(e, t, p)) : Valeur();
}


// --- ProjectManager ------------------------------------------------------------------------

Valeur ObjGestionnaire::traiter(const std::string& m, const Liste& a) {
    auto trouver = [&](const std::string& nom) -> std::shared_ptr<Projet> {
        for (const auto& p : etat_->projets)
            if (p->nom == nom) return p;
        return nullptr;
    };
    if (m == "GetCurrentProject") {
        if (!etat_->projet_courant) return {};
        return Valeur(std::make_shared<ObjProjet>(etat_, etat_->projet_courant));
    }
    if (m == "CreateProject") {
        const std::string nom = arg_texte(a, 0, "CreateProject");
        if (nom.empty() || trouver(nom)) return {};
        etat_->projet_courant = etat_->nouveau_projet(nom);
        return Valeur(std::make_shared<ObjProjet>(etat_, etat_->projet_courant));
    }
    if (m == "LoadProject") {
        auto p = trouver(arg_texte(a, 0, "LoadProject"));
        if (!p) return {};
        etat_->projet_courant = p;
        return Valeur(std::make_shared<ObjProjet>(etat_, p));
    }
    if (m == "SaveProject") return etat_->projet_courant != nullptr;
    if (m == "GetProjectListInCurrentFolder") {
        Liste l;
        for (const auto& p : etat_->projets) l.emplace_back(p->nom);
        return l;
    }
    if (m == "ExportProject") return exporter_projet(*etat_, a);
    if (m == "ImportProject") return importer_projet(*etat_, a);
    absente(m);
}

// --- Project -------------------------------------------------------------------------------

Valeur ObjProjet::traiter(const std::string& m, const Liste& a) {
    if (m == "GetName") return projet->nom;
    if (m == "GetMediaPool") return Valeur(std::make_shared<ObjMediaPool>(etat_, projet));
    if (m == "GetCurrentTimeline") {
        if (!projet->timeline_courante) return {};
        return Valeur(std::make_shared<ObjTimeline>(etat_, projet, projet->timeline_courante));
    }
    if (m == "SetCurrentTimeline") {
        auto t = arg_objet<ObjTimeline>(a, 0, "SetCurrentTimeline");
        if (t->projet != projet ||
            std::find(projet->timelines.begin(), projet->timelines.end(), t->timeline) == projet->timelines.end())
            return false;
        projet->timeline_courante = t->timeline;
        return true;
    }
    if (m == "GetTimelineCount") return static_cast<std::int64_t>(projet->timelines.size());
    if (m == "GetTimelineByIndex") {
        const std::int64_t i = arg_entier(a, 0, "GetTimelineByIndex");
        if (i < 1 || i > static_cast<std::int64_t>(projet->timelines.size())) return {};
        return Valeur(std::make_shared<ObjTimeline>(etat_, projet, projet->timelines[static_cast<std::size_t>(i - 1)]));
    }
    if (m == "RefreshLUTList") return true;
    if (m == "GetSetting") {
        if (a.empty()) {
            Dict d;
            for (const auto& [k, v] : projet->reglages) d[Cle(k)] = v;
            return d;
        }
        auto it = projet->reglages.find(arg_texte(a, 0, "GetSetting"));
        return it == projet->reglages.end() ? Valeur(std::string()) : Valeur(it->second);
    }
    if (m == "SetSetting") {
        const std::string nom = arg_texte(a, 0, "SetSetting");
        const Valeur& v = arg(a, 1, "SetSetting");
        const std::string valeur = v.texte();
        if (nom == "timelineFrameRate" || nom == "timelinePlaybackFrameRate") {
            // Resolve fixes the project's rates once it holds a timeline.
            if (!projet->timelines.empty() || !cadence_valide(valeur)) return false;
        }
        projet->reglages[nom] = valeur;
        return true;
    }
    absente(m);
}

// --- Folder --------------------------------------------------------------------------------

Valeur ObjDossier::traiter(const std::string& m, const Liste&) {
    if (m == "GetName") return dossier->nom;
    if (m == "GetClipList") {
        Liste l;
        for (const auto& c : dossier->clips) l.push_back(objet_media(etat_, c));
        return l;
    }
    if (m == "GetSubFolderList") {
        Liste l;
        for (const auto& d : dossier->sous_dossiers) l.emplace_back(std::make_shared<ObjDossier>(etat_, projet, d));
        return l;
    }
    absente(m);
}

std::shared_ptr<Dossier> parent_de(const std::shared_ptr<Dossier>& racine, const Media* media) {
    for (const auto& c : racine->clips)
        if (c.get() == media) return racine;
    for (const auto& d : racine->sous_dossiers)
        if (auto p = parent_de(d, media)) return p;
    return nullptr;
}

bool contient(const std::shared_ptr<Dossier>& racine, const Dossier* cherche) {
    if (racine.get() == cherche) return true;
    for (const auto& d : racine->sous_dossiers)
        if (contient(d, cherche)) return true;
    return false;
}

std::shared_ptr<TimelineSim> nouvelle_timeline(EtatSimulateur& e, Projet& projet, const std::string& nom) {
    auto t = std::make_shared<TimelineSim>();
    t->uid = e.nouvel_uid();
    t->nom = nom;
    t->reglages["useCustomSettings"] = "0";
    t->reglages["timelineFrameRate"] = projet.reglages["timelineFrameRate"];
    t->debut = premiere_image(t->cadence());
    t->pistes["video"].push_back({"Video 1", "", false, {}});
    t->pistes["audio"].push_back({"Audio 1", "stereo", false, {}});
    t->pistes["subtitle"];
    t->entree = std::make_shared<Media>();
    t->entree->uid = e.nouvel_uid();
    t->entree->proprietes = {{"Clip Name", nom}, {"Type", "Timeline"}, {"File Path", ""}};
    t->entree->timeline = t;
    return t;
}


// --- MediaPool -----------------------------------------------------------------------------

std::shared_ptr<Media> importer(EtatSimulateur& e, Projet& projet, const std::string& chemin) {
    auto cadence_projet = Valeur(projet.reglages["timelineFrameRate"]).nombre().value_or(24.0);
    auto sonde = sonder_media(chemin, cadence_projet);
    if (!sonde) return nullptr;
    auto m = std::make_shared<Media>();
    m->uid = e.nouvel_uid();
    m->fps = sonde->video ? sonde->fps : 0.0;
    m->frames = sonde->frames;
    m->start = sonde->start;
    m->video = sonde->video;
    m->audio = sonde->audio;
    m->sous_titres = sonde->sous_titres;
    m->repliques = sonde->repliques;
    const double cadence = m->fps > 0 ? m->fps : cadence_projet;
    m->proprietes = {{"File Path", fs::absolute(chemin).lexically_normal().string()},
                     {"Clip Name", fs::path(chemin).filename().string()},
                     {"FPS", sonde->fps_texte},
                     {"Frames", std::to_string(m->frames)},
                     {"Start", std::to_string(m->start)},
                     {"End", std::to_string(m->start + m->frames - 1)},
                     {"Start TC", timecode_de_frames(m->start, cadence)},
                     {"Duration", timecode_de_frames(m->frames, cadence)},
                     {"Type", sonde->type()}};
    return m;
}

Valeur ObjMediaPool::traiter(const std::string& m, const Liste& a) {
    if (m == "GetRootFolder") return Valeur(std::make_shared<ObjDossier>(etat_, projet, projet->racine));
    if (m == "GetCurrentFolder") return Valeur(std::make_shared<ObjDossier>(etat_, projet, projet->courant));
    if (m == "AddSubFolder") {
        auto parent = arg_objet<ObjDossier>(a, 0, "AddSubFolder");
        const std::string nom = arg_texte(a, 1, "AddSubFolder");
        if (nom.empty() || !contient(projet->racine, parent->dossier.get())) return {};
        auto d = std::make_shared<Dossier>();
        d->nom = nom;
        parent->dossier->sous_dossiers.push_back(d);
        return Valeur(std::make_shared<ObjDossier>(etat_, projet, d));
    }
    if (m == "SetCurrentFolder") {
        auto d = arg_objet<ObjDossier>(a, 0, "SetCurrentFolder");
        if (!contient(projet->racine, d->dossier.get())) return false;
        projet->courant = d->dossier;
        return true;
    }
    if (m == "ImportMedia") {
        const Valeur& v = arg(a, 0, "ImportMedia");
        Liste chemins = v.est_liste() ? v.comme_liste() : Liste{v};
        Liste l;
        for (const auto& c : chemins) {
            if (!c.est_texte()) continue;
            if (auto media = importer(*etat_, *projet, c.comme_texte())) {
                projet->courant->clips.push_back(media);
                l.push_back(objet_media(etat_, media));
            }
        }
        return l;
    }
    if (m == "CreateEmptyTimeline") {
        const std::string nom = arg_texte(a, 0, "CreateEmptyTimeline");
        for (const auto& t : projet->timelines)
            if (t->nom == nom) return {};
        if (nom.empty()) return {};
        auto t = nouvelle_timeline(*etat_, *projet, nom);
        projet->timelines.push_back(t);
        projet->courant->clips.push_back(t->entree);
        if (!projet->timeline_courante) projet->timeline_courante = t;
        return Valeur(std::make_shared<ObjTimeline>(etat_, projet, t));
    }
    if (m == "AppendToTimeline") {
        auto t = projet->timeline_courante;
        if (!t) return {};
        const Valeur& v = arg(a, 0, "AppendToTimeline");
        Liste l;
        for (const auto& r : v.est_liste() ? v.comme_liste() : Liste{v}) l.push_back(objet_plan(etat_, t, placer(*etat_, *t, r)));
        return l;
    }
    if (m == "MoveClips") {
        auto medias = arg_objets<ObjMedia>(a, 0, "MoveClips");
        auto cible = arg_objet<ObjDossier>(a, 1, "MoveClips");
        if (!contient(projet->racine, cible->dossier.get())) return false;
        for (const auto& o : medias) {
            auto parent = parent_de(projet->racine, o->media.get());
            if (!parent) return false;
            auto& clips = parent->clips;
            clips.erase(std::find(clips.begin(), clips.end(), o->media));
            cible->dossier->clips.push_back(o->media);
        }
        return true;
    }
    if (m == "DeleteTimelines") {
        auto liste = arg_objets<ObjTimeline>(a, 0, "DeleteTimelines");
        bool toutes = true;
        for (const auto& o : liste) {
            auto it = std::find(projet->timelines.begin(), projet->timelines.end(), o->timeline);
            if (it == projet->timelines.end()) {
                toutes = false;
                continue;
            }
            projet->timelines.erase(it);
            if (auto parent = parent_de(projet->racine, o->timeline->entree.get()))
                parent->clips.erase(std::find(parent->clips.begin(), parent->clips.end(), o->timeline->entree));
            if (projet->timeline_courante == o->timeline)
                projet->timeline_courante = projet->timelines.empty() ? nullptr : projet->timelines.front();
        }
        return toutes;
    }
    if (m == "ImportTimelineFromFile") {
        auto t = importer_timeline(*etat_, *projet, a);
        return t ? Valeur(std::make_shared<ObjTimeline>(etat_, projet, t)) : Valeur();
    }
    absente(m);
}

}  // namespace vireline::ostravel::resolve::sim
