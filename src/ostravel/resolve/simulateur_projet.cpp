#include <algorithm>
#include <cmath>

#include "ostravel/resolve/appels_par_version.h"
#include "ostravel/resolve/images.h"
#include "ostravel/resolve/simulateur_objets.h"

namespace vireline::ostravel::resolve::sim {

// Rates Resolve offers for a project or a timeline.
const std::set<double> CADENCES = {16, 18,    23.976, 24, 25,     29.97, 30,  47.952, 48,
                                   50, 59.94, 60,     72, 95.904, 96,    100, 119.88, 120};
const std::set<std::string> COULEURS_CLIP = {"Orange", "Apricot", "Yellow", "Lime",     "Olive",  "Green",
                                             "Teal",   "Navy",    "Blue",   "Purple",   "Violet", "Pink",
                                             "Tan",    "Beige",   "Brown",  "Chocolate"};
const std::set<std::string> COULEURS_MARQUEUR = {"Blue",   "Cyan",    "Green", "Yellow",   "Red", "Pink",
                                                 "Purple", "Fuchsia", "Rose",  "Lavender", "Sky", "Mint",
                                                 "Lemon",  "Sand",    "Cocoa", "Cream"};
const std::vector<std::string> TYPES_PISTE = {"video", "audio", "subtitle"};

std::optional<double> cadence_valide(const std::string& texte) {
    auto n = Valeur(texte).nombre();
    if (!n) return std::nullopt;
    for (double c : CADENCES)
        if (std::fabs(c - *n) < 0.0005) return c;
    return std::nullopt;
}

std::int64_t premiere_image(double cadence) { return 3600 * std::max<std::int64_t>(1, std::llround(cadence)); }

namespace {

// The picture keys Resolve lists for a video item (26 on 19.1.3.7), with their defaults;
// a subtitle item lists the first 21 (transform and composite).
const std::vector<std::pair<const char*, Valeur>>& cles_image() {
    static const std::vector<std::pair<const char*, Valeur>> cles = {
        {"Pan", 0.0},          {"Tilt", 0.0},          {"ZoomX", 1.0},         {"ZoomY", 1.0},
        {"ZoomGang", true},    {"RotationAngle", 0.0}, {"AnchorPointX", 0.0},  {"AnchorPointY", 0.0},
        {"Pitch", 0.0},        {"Yaw", 0.0},           {"FlipX", false},       {"FlipY", false},
        {"CropLeft", 0.0},     {"CropRight", 0.0},     {"CropTop", 0.0},       {"CropBottom", 0.0},
        {"CropSoftness", 0.0}, {"CropRetain", false},  {"DynamicZoomEase", 0}, {"CompositeMode", 0},
        {"Opacity", 100.0},    {"Distortion", 0.0},    {"RetimeProcess", 0},   {"MotionEstimation", 0},
        {"Scaling", 0},        {"ResizeFilter", 0}};
    return cles;
}

Dict premieres_cles(std::size_t n) {
    Dict d;
    for (std::size_t i = 0; i < n && i < cles_image().size(); ++i)
        d[Cle(cles_image()[i].first)] = cles_image()[i].second;
    return d;
}

}  // namespace

Dict proprietes_video() { return premieres_cles(26); }
Dict proprietes_sous_titre() { return premieres_cles(21); }

Valeur valeur_reglage(const std::string& cle, const std::string& texte) {
    // Measured on 19.1.3.7: the frame rate came back as the number 24.0.
    if (cle == "timelineFrameRate")
        if (auto n = Valeur(texte).nombre()) return *n;
    return texte;
}

bool modifie_le_projet(const std::string& m) {
    if (m.rfind("SetCurrent", 0) == 0) return false;  // moving around changes nothing
    for (const char* prefixe : {"Set", "Add", "Append", "Import", "Create", "Delete", "Move", "Duplicate", "Apply",
                                "Reset", "Clear", "Link", "Normalize"})
        if (m.rfind(prefixe, 0) == 0) return true;
    return false;
}

std::optional<Valeur> traiter_marqueurs(std::map<std::int64_t, Marqueur>& marqueurs, const std::string& m,
                                        const Liste& a) {
    if (m == "AddMarker") {
        // Frames are not checked against the span: Resolve echoes whatever it was given.
        const std::int64_t frame = arg_entier(a, 0, "AddMarker");
        Marqueur mq{arg_texte(a, 1, "AddMarker"), arg_texte(a, 2, "AddMarker"), arg_texte(a, 3, "AddMarker"),
                    a.size() > 5 ? arg_texte(a, 5, "AddMarker") : std::string(), arg_entier(a, 4, "AddMarker")};
        if (frame < 0 || mq.duree < 1 || !COULEURS_MARQUEUR.count(mq.couleur) || marqueurs.count(frame))
            return Valeur(false);
        marqueurs[frame] = mq;
        return Valeur(true);
    }
    if (m == "GetMarkers") {
        // Resolve keys them by a real frame (96.0); whole reals travel as whole numbers.
        Dict d;
        for (const auto& [frame, mq] : marqueurs) {
            Dict info;
            info[Cle("color")] = mq.couleur;
            info[Cle("duration")] = static_cast<double>(mq.duree);
            info[Cle("note")] = mq.note;
            info[Cle("name")] = mq.nom;
            info[Cle("customData")] = mq.donnees;
            d[Cle(frame)] = info;
        }
        return Valeur(d);
    }
    if (m == "DeleteMarkerByCustomData") {
        const std::string donnees = arg_texte(a, 0, "DeleteMarkerByCustomData");
        for (auto it = marqueurs.begin(); it != marqueurs.end(); ++it) {
            if (it->second.donnees == donnees) {
                marqueurs.erase(it);
                return Valeur(true);
            }
        }
        return Valeur(false);
    }
    if (m == "DeleteMarkersByColor") {
        const std::string couleur = arg_texte(a, 0, "DeleteMarkersByColor");
        std::erase_if(marqueurs, [&](const auto& e) { return couleur == "All" || e.second.couleur == couleur; });
        return Valeur(true);
    }
    return std::nullopt;
}

Valeur objet_media(const std::shared_ptr<EtatSimulateur>& e, const std::shared_ptr<Media>& m) {
    return m ? Valeur(std::make_shared<ObjMedia>(e, m)) : Valeur();
}
Valeur objet_plan(const std::shared_ptr<EtatSimulateur>& e, const std::shared_ptr<TimelineSim>& t,
                  const std::shared_ptr<Plan>& p) {
    return p ? Valeur(std::make_shared<ObjPlan>(e, t, p)) : Valeur();
}

// --- Resolve -------------------------------------------------------------------------------

namespace {

// Constants of the application object, with the first build that offers them.
struct ConstanteOfferte {
    const char* nom;
    std::int64_t valeur;
    std::vector<int> depuis;
};
const std::vector<ConstanteOfferte>& constantes() {
    static const std::vector<ConstanteOfferte> table = {{"EXPORT_DRT", CONSTANTE_EXPORT_DRT, {}},
                                                        {"EXPORT_AAF", 0, {}},
                                                        {"EXPORT_EDL", 7, {}},
                                                        {"NORMALIZE_AUDIO_SET_LEVEL_RELATIVE", 0, {21, 1}},
                                                        {"NORMALIZE_AUDIO_SET_LEVEL_INDEPENDENT", 1, {21, 1}}};
    return table;
}

}  // namespace

Valeur ObjResolve::constante(const std::string& nom) {
    std::lock_guard lock(etat_->verrou);
    for (const auto& c : constantes())
        if (nom == c.nom && version_atteinte(etat_->version(), c.depuis)) return c.valeur;
    return {};  // getattr of a missing name on Resolve's objects: None
}

std::vector<std::string> ObjResolve::noms() {
    std::vector<std::string> out = ObjetSim::noms();
    std::lock_guard lock(etat_->verrou);
    for (const auto& c : constantes())
        if (version_atteinte(etat_->version(), c.depuis)) out.emplace_back(c.nom);
    return out;
}

Valeur ObjResolve::traiter(const std::string& m, const Liste& a) {
    if (m == "GetProjectManager") {
        if (!etat_->pret) return {};
        return Valeur(std::make_shared<ObjGestionnaire>(etat_));
    }
    if (m == "OpenPage") {
        static const std::set<std::string> pages = {"media", "cut", "edit", "fusion", "color", "fairlight", "deliver"};
        const std::string p = arg_texte(a, 0, "OpenPage");
        if (!pages.count(p)) return false;
        etat_->page = p;
        return true;
    }
    if (m == "GetCurrentPage") return etat_->page;
    // The edition test reads the product name.
    if (m == "GetProductName") return etat_->options.studio ? "DaVinci Resolve Studio" : "DaVinci Resolve";
    if (m == "GetVersion") {
        Liste l;
        for (int n : etat_->version()) l.emplace_back(n);
        l.emplace_back(std::string());
        return l;
    }
    if (m == "GetVersionString") {
        std::string texte;
        for (int n : etat_->version()) texte += (texte.empty() ? "" : ".") + std::to_string(n);
        return texte;
    }
    absente(m);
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
        // A current project with unsaved changes blocks the switch: None, as for a taken name.
        if (nom.empty() || trouver(nom) || (etat_->projet_courant && etat_->projet_courant->modifie)) return {};
        etat_->projet_courant = etat_->nouveau_projet(nom);
        return Valeur(std::make_shared<ObjProjet>(etat_, etat_->projet_courant));
    }
    if (m == "LoadProject") {
        auto p = trouver(arg_texte(a, 0, "LoadProject"));
        if (!p) return {};
        etat_->projet_courant = p;
        p->modifie = false;
        return Valeur(std::make_shared<ObjProjet>(etat_, p));
    }
    if (m == "SaveProject") {
        auto p = etat_->projet_courant;
        // The never-saved default project cannot be saved by script.
        if (!p || p->nom == NOM_PROJET_PAR_DEFAUT) return false;
        // Items of append calls that reported an error do not survive the save.
        for (auto& t : p->timelines)
            for (auto& [type, pistes] : t->pistes)
                for (auto& piste : pistes)
                    std::erase_if(piste.plans, [](const auto& plan) { return plan->perdu_a_la_sauvegarde; });
        p->modifie = false;
        return true;
    }
    if (m == "GetProjectListInCurrentFolder") {
        Liste l;
        for (const auto& p : etat_->projets) l.emplace_back(p->nom);
        return l;
    }
    if (m == "DeleteProject") {
        // Refused on the current project (Resolve holds it while it is current).
        const std::string nom = arg_texte(a, 0, "DeleteProject");
        auto p = trouver(nom);
        if (!p || p == etat_->projet_courant) return false;
        std::erase(etat_->projets, p);
        return true;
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
            for (const auto& [k, v] : projet->reglages) d[Cle(k)] = valeur_reglage(k, v);
            return d;
        }
        const std::string cle = arg_texte(a, 0, "GetSetting");
        auto it = projet->reglages.find(cle);
        return it == projet->reglages.end() ? Valeur(std::string()) : valeur_reglage(cle, it->second);
    }
    if (m == "SetSetting") {
        const std::string nom = arg_texte(a, 0, "SetSetting");
        const std::string valeur = arg(a, 1, "SetSetting").texte();
        // Only the Project Settings window changes the playback rate.
        if (nom == "timelinePlaybackFrameRate") return false;
        if (nom == "timelineFrameRate") {
            // Refused once the project holds a timeline (not measured either way).
            auto cadence = cadence_valide(valeur);
            if (!projet->timelines.empty() || !cadence) return false;
            projet->reglages[nom] = texte_cadence(*cadence);
            // The project plays at the rate it is edited at, as a project made in the window does.
            projet->reglages["timelinePlaybackFrameRate"] = texte_cadence(*cadence);
            return true;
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

// --- MediaPoolItem -------------------------------------------------------------------------

Valeur ObjMedia::traiter(const std::string& m, const Liste& a) {
    if (m == "GetName") return media->proprietes["Clip Name"];
    if (m == "GetUniqueId" || m == "GetMediaId") return media->uid;
    if (m == "GetClipProperty") {
        if (a.empty()) {
            Dict d;
            for (const auto& [k, v] : media->proprietes) d[Cle(k)] = v;
            return d;
        }
        auto it = media->proprietes.find(arg_texte(a, 0, "GetClipProperty"));
        return it == media->proprietes.end() ? Valeur(std::string()) : Valeur(it->second);
    }
    if (m == "LinkProxyMedia") {
        std::error_code ec;
        const std::string p = arg_texte(a, 0, "LinkProxyMedia");
        if (!media->video || !fs::is_regular_file(p, ec)) return false;
        media->proprietes["Proxy Media Path"] = p;
        media->proprietes["Proxy"] = "Online";
        return true;
    }
    if (m == "GetClipColor") return media->couleur;
    if (m == "SetClipColor") {
        const std::string c = arg_texte(a, 0, "SetClipColor");
        if (!COULEURS_CLIP.count(c)) return false;
        media->couleur = c;
        return true;
    }
    if (m == "ClearClipColor") {
        media->couleur.clear();
        return true;
    }
    if (m == "GetTimeline") {
        auto t = media->timeline.lock();
        if (!t || !etat_->projet_courant) return {};
        return Valeur(std::make_shared<ObjTimeline>(etat_, etat_->projet_courant, t));
    }
    if (auto r = traiter_marqueurs(media->marqueurs, m, a)) return *r;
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
    t->tete_lecture = t->debut;
    t->pistes["video"].push_back({"Video 1", "", false, {}});
    t->pistes["audio"].push_back({"Audio 1", "stereo", false, {}});  // layout of the first: not recorded
    t->pistes["subtitle"];
    t->entree = std::make_shared<Media>();
    t->entree->uid = e.nouvel_uid();
    t->entree->proprietes = {{"Clip Name", nom}, {"Type", "Timeline"}, {"File Path", ""}};
    t->entree->timeline = t;
    return t;
}

// --- MediaPool -----------------------------------------------------------------------------

void decrire_clip(Media& m, const std::string& chemin, const std::string& nom, const std::string& type,
                  const std::string& resolution) {
    // Resolve's spellings and formats: timecodes for "Start", "End" and "Duration".
    const double cadence = m.fps > 0 ? m.fps : 24.0;
    const std::string start_tc = timecode_de_frames(m.start, cadence);
    const std::string end_tc = timecode_de_frames(m.start + std::max<std::int64_t>(m.frames, 1) - 1, cadence);
    m.proprietes = {{"File Path", chemin},
                    {"Clip Name", nom},
                    {"FPS", texte_fps(cadence)},
                    {"Frames", std::to_string(m.frames)},
                    {"Start", start_tc},
                    {"End", end_tc},
                    {"Start TC", start_tc},
                    {"End TC", end_tc},
                    {"Duration", timecode_de_frames(m.frames, cadence)},
                    {"Type", type},
                    {"Resolution", resolution},
                    {"In", ""},
                    {"Out", ""}};
}

std::shared_ptr<Media> importer(EtatSimulateur& e, Projet& projet, const std::string& chemin) {
    const double cadence_projet = Valeur(projet.reglages["timelineFrameRate"]).nombre().value_or(24.0);
    auto sonde = sonder_media(chemin, cadence_projet);
    if (!sonde) return nullptr;
    auto m = std::make_shared<Media>();
    m->uid = e.nouvel_uid();
    // A file without picture takes the project's rate at import and keeps it.
    m->fps = sonde->video ? sonde->fps : cadence_projet;
    m->frames = sonde->frames;
    m->start = sonde->start;
    m->video = sonde->video;
    m->audio = sonde->audio;
    m->sous_titres = sonde->sous_titres;
    const std::string resolution =
        sonde->largeur > 0 ? std::to_string(sonde->largeur) + "x" + std::to_string(sonde->hauteur) : "";
    decrire_clip(*m, fs::absolute(chemin).lexically_normal().string(), fs::path(chemin).filename().string(),
                 sonde->type(), resolution);
    return m;
}

Liste ObjMediaPool::ajouter(const std::shared_ptr<TimelineSim>& t, const Liste& records) {
    Liste l;
    std::vector<std::shared_ptr<Plan>> places;
    bool erreur = false;
    for (const auto& r : records) {
        Placement p = placer(*etat_, *t, r);
        if (p.plan && !p.fantome) places.push_back(p.plan);
        erreur = erreur || !p.plan || p.fantome;
        l.push_back(objet_plan(etat_, t, p.plan));
    }
    // What a call that dropped a record placed shows in every read, and is gone at the save.
    if (erreur)
        for (auto& p : places) p->perdu_a_la_sauvegarde = true;
    return l;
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
        Liste places = ajouter(t, v.est_liste() ? v.comme_liste() : Liste{v});
        // Before 18.0 the call answered only whether anything was placed.
        if (!version_atteinte(etat_->version(), {18, 0}))
            return std::any_of(places.begin(), places.end(), [](const Valeur& e) { return e.est_objet(); });
        return places;
    }
    if (m == "CreateTimelineFromClips") {
        const std::string nom = arg_texte(a, 0, "CreateTimelineFromClips");
        const Valeur& v = arg(a, 1, "CreateTimelineFromClips");
        if (nom.empty()) return {};
        for (const auto& t : projet->timelines)
            if (t->nom == nom) return {};
        // The clips must sit in the current bin; a repeated clip counts once; records carry
        // no track.
        Liste records;
        std::set<const Media*> vus;
        for (const auto& brut : v.est_liste() ? v.comme_liste() : Liste{v}) {
            AppendRecord r = AppendRecord::depuis_valeur(brut);
            auto o = std::dynamic_pointer_cast<ObjMedia>(r.mediaPoolItem.objet());
            if (!o) return {};
            const auto& clips = projet->courant->clips;
            if (std::find(clips.begin(), clips.end(), o->media) == clips.end()) return {};
            if (!vus.insert(o->media.get()).second) continue;
            r.trackIndex.reset();
            r.recordFrame.reset();
            records.push_back(r.en_valeur());
        }
        if (records.empty()) return {};
        auto t = nouvelle_timeline(*etat_, *projet, nom);
        projet->timelines.push_back(t);
        projet->courant->clips.push_back(t->entree);
        projet->timeline_courante = t;
        ajouter(t, records);
        return Valeur(std::make_shared<ObjTimeline>(etat_, projet, t));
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
    if (m == "DeleteClips") {
        // Takes the clips out of their bins; what Resolve does to items that use one is not
        // recorded, so the items keep theirs here.
        auto medias = arg_objets<ObjMedia>(a, 0, "DeleteClips");
        bool tous = true;
        for (const auto& o : medias) {
            auto parent = parent_de(projet->racine, o->media.get());
            if (!parent || o->media->timeline.lock()) {
                tous = false;
                continue;
            }
            parent->clips.erase(std::find(parent->clips.begin(), parent->clips.end(), o->media));
        }
        return tous;
    }
    if (m == "ImportTimelineFromFile") {
        auto t = importer_timeline(*etat_, *projet, a);
        return t ? Valeur(std::make_shared<ObjTimeline>(etat_, projet, t)) : Valeur();
    }
    absente(m);
}

}  // namespace vireline::ostravel::resolve::sim
