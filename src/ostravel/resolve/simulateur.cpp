#include "ostravel/resolve/simulateur.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ostravel/resolve/images.h"
#include "ostravel/resolve/simulateur_etat.h"

namespace vireline::ostravel::resolve {

using namespace sim;
namespace fs = std::filesystem;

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

namespace {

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

// --- arguments -----------------------------------------------------------------------------

const Valeur& arg(const Liste& a, std::size_t i, const char* methode) {
    if (i >= a.size()) throw ErreurScripting(fmt::format("{}() : argument {} manquant", methode, i + 1));
    return a[i];
}
std::string arg_texte(const Liste& a, std::size_t i, const char* m) {
    const Valeur& v = arg(a, i, m);
    if (!v.est_texte()) throw ErreurScripting(fmt::format("{}() : l'argument {} doit être un texte", m, i + 1));
    return v.comme_texte();
}
std::int64_t arg_entier(const Liste& a, std::size_t i, const char* m) {
    const Valeur& v = arg(a, i, m);
    auto n = v.nombre();
    if (!n || v.est_texte()) throw ErreurScripting(fmt::format("{}() : l'argument {} doit être un nombre", m, i + 1));
    return std::llround(*n);
}
template <class T>
std::shared_ptr<T> arg_objet(const Liste& a, std::size_t i, const char* m) {
    const Valeur& v = arg(a, i, m);
    auto o = v.est_objet() ? std::dynamic_pointer_cast<T>(v.comme_objet()) : nullptr;
    if (!o) throw ErreurScripting(fmt::format("{}() : l'argument {} n'est pas un objet attendu", m, i + 1));
    return o;
}
template <class T>
std::vector<std::shared_ptr<T>> arg_objets(const Liste& a, std::size_t i, const char* m) {
    const Valeur& v = arg(a, i, m);
    std::vector<std::shared_ptr<T>> out;
    if (!v.est_liste()) throw ErreurScripting(fmt::format("{}() : l'argument {} doit être une liste", m, i + 1));
    for (const auto& e : v.comme_liste()) {
        auto o = e.est_objet() ? std::dynamic_pointer_cast<T>(e.comme_objet()) : nullptr;
        if (!o) throw ErreurScripting(fmt::format("{}() : la liste contient autre chose qu'un objet attendu", m));
        out.push_back(o);
    }
    return out;
}

// --- objects -------------------------------------------------------------------------------

// Base of the simulator's objects: a table of handlers by method name, run under the
// simulator's lock, with refusals and the call journal applied first.
class ObjetSim : public Objet, public std::enable_shared_from_this<ObjetSim> {
public:
    explicit ObjetSim(std::shared_ptr<EtatSimulateur> etat) : etat_(std::move(etat)) {}
    virtual const char* type() const = 0;
    Valeur appeler(const std::string& methode, const Liste& arguments) override {
        std::lock_guard lock(etat_->verrou);
        etat_->appels.push_back(std::string(type()) + "." + methode);
        for (const std::string& cle : {std::string(type()) + "." + methode, methode}) {
            auto r = etat_->refus.find(cle);
            if (r == etat_->refus.end() || (r->second.quand && !r->second.quand(arguments))) continue;
            if (r->second.calcul) {
                auto calcul = r->second.calcul;  // the entry may change during the call
                if (auto reponse = calcul(arguments)) return *reponse;
                continue;
            }
            Valeur reponse = r->second.reponse;
            if (r->second.fois > 0 && --r->second.fois == 0) etat_->refus.erase(r);
            return reponse;
        }
        return traiter(methode, arguments);
    }
    Valeur constante(const std::string& nom) override {
        throw MethodeAbsente(fmt::format("'{}' n'a pas de constante {}", type(), nom));
    }

protected:
    virtual Valeur traiter(const std::string& methode, const Liste& a) = 0;
    [[noreturn]] void absente(const std::string& methode) const {
        throw MethodeAbsente(fmt::format("'{}' object has no attribute '{}'", type(), methode));
    }
    std::shared_ptr<EtatSimulateur> etat_;
};

class ObjResolve;
class ObjGestionnaire;
class ObjProjet;
class ObjMediaPool;
class ObjDossier;
class ObjMedia;
class ObjTimeline;
class ObjPlan;
class ObjGraphe;

class ObjDossier : public ObjetSim {
public:
    ObjDossier(std::shared_ptr<EtatSimulateur> e, std::shared_ptr<Projet> p, std::shared_ptr<Dossier> d)
        : ObjetSim(std::move(e)), projet(std::move(p)), dossier(std::move(d)) {}
    const char* type() const override { return "Folder"; }
    std::shared_ptr<Projet> projet;
    std::shared_ptr<Dossier> dossier;

protected:
    Valeur traiter(const std::string& m, const Liste& a) override;
};

class ObjMedia : public ObjetSim {
public:
    ObjMedia(std::shared_ptr<EtatSimulateur> e, std::shared_ptr<Media> m) : ObjetSim(std::move(e)), media(std::move(m)) {}
    const char* type() const override { return "MediaPoolItem"; }
    std::shared_ptr<Media> media;

protected:
    Valeur traiter(const std::string& m, const Liste& a) override {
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
        absente(m);
    }
};

class ObjGraphe : public ObjetSim {
public:
    ObjGraphe(std::shared_ptr<EtatSimulateur> e, std::shared_ptr<Plan> p) : ObjetSim(std::move(e)), plan(std::move(p)) {}
    const char* type() const override { return "Graph"; }
    std::shared_ptr<Plan> plan;

protected:
    Noeud* noeud(const Liste& a, const char* m) {
        const std::int64_t n = arg_entier(a, 0, m);
        if (n < 1 || n > static_cast<std::int64_t>(plan->noeuds.size())) return nullptr;
        return &plan->noeuds[static_cast<std::size_t>(n - 1)];
    }
    Valeur traiter(const std::string& m, const Liste& a) override {
        if (m == "GetNumNodes") return static_cast<std::int64_t>(plan->noeuds.size());
        if (m == "GetNodeLabel") {
            Noeud* n = noeud(a, "GetNodeLabel");
            return n ? Valeur(n->label) : Valeur(std::string());
        }
        if (m == "GetLUT") {
            Noeud* n = noeud(a, "GetLUT");
            return n ? Valeur(n->lut) : Valeur(std::string());
        }
        if (m == "SetLUT") {
            Noeud* n = noeud(a, "SetLUT");
            const std::string chemin = arg_texte(a, 1, "SetLUT");
            if (!n || chemin.empty()) return false;
            n->lut = chemin;
            return true;
        }
        if (m == "ResetAllGrades") {
            for (auto& n : plan->noeuds) {
                n.lut.clear();
                n.cdl.clear();
            }
            return true;
        }
        absente(m);
    }
};

class ObjPlan : public ObjetSim {
public:
    ObjPlan(std::shared_ptr<EtatSimulateur> e, std::shared_ptr<TimelineSim> t, std::shared_ptr<Plan> p)
        : ObjetSim(std::move(e)), timeline(std::move(t)), plan(std::move(p)) {}
    const char* type() const override { return "TimelineItem"; }
    std::shared_ptr<TimelineSim> timeline;
    std::shared_ptr<Plan> plan;

protected:
    Valeur traiter(const std::string& m, const Liste& a) override;
};

class ObjTimeline : public ObjetSim {
public:
    ObjTimeline(std::shared_ptr<EtatSimulateur> e, std::shared_ptr<Projet> p, std::shared_ptr<TimelineSim> t)
        : ObjetSim(std::move(e)), projet(std::move(p)), timeline(std::move(t)) {}
    const char* type() const override { return "Timeline"; }
    std::shared_ptr<Projet> projet;
    std::shared_ptr<TimelineSim> timeline;

protected:
    Valeur traiter(const std::string& m, const Liste& a) override;
};

class ObjMediaPool : public ObjetSim {
public:
    ObjMediaPool(std::shared_ptr<EtatSimulateur> e, std::shared_ptr<Projet> p) : ObjetSim(std::move(e)), projet(std::move(p)) {}
    const char* type() const override { return "MediaPool"; }
    std::shared_ptr<Projet> projet;

protected:
    Valeur traiter(const std::string& m, const Liste& a) override;
};

class ObjProjet : public ObjetSim {
public:
    ObjProjet(std::shared_ptr<EtatSimulateur> e, std::shared_ptr<Projet> p) : ObjetSim(std::move(e)), projet(std::move(p)) {}
    const char* type() const override { return "Project"; }
    std::shared_ptr<Projet> projet;

protected:
    Valeur traiter(const std::string& m, const Liste& a) override;
};

class ObjGestionnaire : public ObjetSim {
public:
    using ObjetSim::ObjetSim;
    const char* type() const override { return "ProjectManager"; }

protected:
    Valeur traiter(const std::string& m, const Liste& a) override;
};

class ObjResolve : public ObjetSim {
public:
    using ObjetSim::ObjetSim;
    const char* type() const override { return "Resolve"; }
    Valeur constante(const std::string& nom) override {
        static const std::map<std::string, std::int64_t> constantes = {
            {"EXPORT_DRT", 1}, {"EXPORT_AAF", 0}, {"EXPORT_EDL", 7},
            {"NORMALIZE_AUDIO_SET_LEVEL_RELATIVE", 0}, {"NORMALIZE_AUDIO_SET_LEVEL_INDEPENDENT", 1}};
        auto it = constantes.find(nom);
        if (it == constantes.end()) return ObjetSim::constante(nom);
        return it->second;
    }

protected:
    Valeur traiter(const std::string& m, const Liste& a) override {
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
        if (m == "GetProductName") return "DaVinci Resolve (simulateur)";
        absente(m);
    }
};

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
    if (m == "ExportProject") return false;  // .drp archives are not simulated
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

// --- placing on a timeline -----------------------------------------------------------------

Piste* piste(TimelineSim& t, const std::string& type, std::int64_t index) {
    auto it = t.pistes.find(type);
    if (it == t.pistes.end() || index < 1 || index > static_cast<std::int64_t>(it->second.size())) return nullptr;
    return &it->second[static_cast<std::size_t>(index - 1)];
}

bool libre(const Piste& p, std::int64_t debut, std::int64_t fin, const Plan* sauf = nullptr) {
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
    if (m == "ImportTimelineFromFile") return {};  // Resolve's archives are not simulated
    absente(m);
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
    if (m == "Export" || m == "NormalizeAudioLevel") return false;  // not simulated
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

}  // namespace

// --- the simulator itself ------------------------------------------------------------------

std::string EtatSimulateur::nouvel_uid() {
    ++compteur;
    return fmt::format("{:08x}-5153-4d00-8000-{:012x}", 0x5e5e0000u + static_cast<unsigned>(compteur % 0xffff), compteur);
}

std::shared_ptr<Projet> EtatSimulateur::nouveau_projet(const std::string& nom) {
    auto p = std::make_shared<Projet>();
    p->nom = nom;
    p->reglages = {{"timelineFrameRate", "24"}, {"timelinePlaybackFrameRate", "24"},
                   {"timelineResolutionWidth", "1920"}, {"timelineResolutionHeight", "1080"},
                   {"colorScienceMode", "davinciYRGB"}};
    p->racine = std::make_shared<Dossier>();
    p->racine->nom = "Master";
    p->courant = p->racine;
    projets.push_back(p);
    return p;
}

Simulateur::Simulateur(Options options) : etat_(std::make_shared<EtatSimulateur>()) {
    etat_->options = options;
    etat_->projet_courant = etat_->nouveau_projet("Untitled Project");
}

Simulateur::Simulateur() : Simulateur(Options{}) {}
Simulateur::~Simulateur() = default;

Resolve Simulateur::scriptapp() {
    std::lock_guard lock(etat_->verrou);
    if (!etat_->ouvert) return Resolve();
    return Resolve(std::make_shared<ObjResolve>(etat_));
}

void Simulateur::definir_ouvert(bool ouvert) {
    std::lock_guard lock(etat_->verrou);
    etat_->ouvert = ouvert;
}

void Simulateur::definir_pret(bool pret) {
    std::lock_guard lock(etat_->verrou);
    etat_->pret = pret;
}

void Simulateur::fermer_projet() {
    std::lock_guard lock(etat_->verrou);
    etat_->projet_courant = nullptr;
}

void Simulateur::refuser(const std::string& methode, Valeur reponse, int fois) {
    std::lock_guard lock(etat_->verrou);
    etat_->refus[methode] = {std::move(reponse), fois, {}, {}};
}

void Simulateur::repondre(const std::string& methode, std::function<std::optional<Valeur>(const Liste&)> calcul) {
    std::lock_guard lock(etat_->verrou);
    etat_->refus[methode] = {{}, -1, {}, std::move(calcul)};
}

void Simulateur::refuser_si(const std::string& methode, std::function<bool(const Liste&)> quand, Valeur reponse) {
    std::lock_guard lock(etat_->verrou);
    etat_->refus[methode] = {std::move(reponse), -1, std::move(quand), {}};
}

std::vector<std::string> Simulateur::appels() const {
    std::lock_guard lock(etat_->verrou);
    return etat_->appels;
}

void Simulateur::oublier_appels() {
    std::lock_guard lock(etat_->verrou);
    etat_->appels.clear();
}

MediaPoolItem Simulateur::ajouter_clip_genere(const std::string& nom, double fps, std::int64_t frames,
                                              const std::string& type) {
    std::lock_guard lock(etat_->verrou);
    if (!etat_->projet_courant) throw std::logic_error("aucun projet courant dans le simulateur");
    auto m = std::make_shared<Media>();
    m->uid = etat_->nouvel_uid();
    m->fps = fps;
    m->frames = frames;
    m->video = true;
    m->proprietes = {{"File Path", ""},
                     {"Clip Name", nom},
                     {"FPS", Valeur(fps).texte()},
                     {"Frames", std::to_string(frames)},
                     {"Start", "0"},
                     {"Duration", timecode_de_frames(frames, fps)},
                     {"Type", type}};
    etat_->projet_courant->courant->clips.push_back(m);
    return MediaPoolItem(std::make_shared<ObjMedia>(etat_, m));
}

void Simulateur::definir_noeuds(const TimelineItem& item, const std::vector<std::string>& labels) {
    auto o = std::dynamic_pointer_cast<ObjPlan>(item.objet());
    if (!o) throw std::logic_error("definir_noeuds : élément qui ne vient pas du simulateur");
    std::lock_guard lock(etat_->verrou);
    o->plan->noeuds.clear();
    for (const auto& l : labels) o->plan->noeuds.push_back({l, {}, {}});
}

Timeline Simulateur::installer(const Scenario& sc) {
    Resolve resolve = scriptapp();
    ProjectManager pm = resolve.GetProjectManager();
    if (!pm) throw std::runtime_error("Simulateur : Resolve n'est pas prêt.");
    Project projet = pm.LoadProject(sc.projet);
    if (!projet) projet = pm.CreateProject(sc.projet);
    {
        std::lock_guard lock(etat_->verrou);
        auto p = etat_->projet_courant;
        p->timelines.clear();
        p->timeline_courante = nullptr;
        p->racine->clips.clear();
        p->racine->sous_dossiers.clear();
        p->courant = p->racine;
    }
    const std::string cadence = texte_cadence(sc.cadence);
    if (!projet.SetSetting("timelineFrameRate", cadence) || !projet.SetSetting("timelinePlaybackFrameRate", cadence))
        throw std::runtime_error("Simulateur : cadence refusée : " + cadence);
    MediaPool pool = projet.GetMediaPool();
    std::vector<MediaPoolItem> items;
    for (const auto& f : sc.fichiers) {
        auto imported = pool.ImportMedia({f.string()});
        if (imported.size() != 1) throw std::runtime_error("Simulateur : import impossible de " + f.string());
        items.push_back(imported.front());
    }
    Timeline timeline = pool.CreateEmptyTimeline(sc.timeline);
    if (!timeline || !projet.SetCurrentTimeline(timeline))
        throw std::runtime_error("Simulateur : timeline impossible : " + sc.timeline);
    std::vector<AppendRecord> records;
    if (sc.plans.empty()) {
        for (const auto& item : items) records.push_back({item, {}, {}, {}, {}, {}});
    }
    for (const auto& plan : sc.plans) {
        if (plan.fichier >= items.size()) throw std::runtime_error("Simulateur : plan sans fichier");
        records.push_back({items[plan.fichier], plan.startFrame, plan.endFrame, plan.mediaType, plan.trackIndex,
                           plan.recordFrame});
    }
    if (!records.empty()) {
        for (const auto& placed : pool.AppendToTimeline(records))
            if (!placed) throw std::runtime_error("Simulateur : un plan du scénario a été refusé.");
    }
    return timeline;
}

Timeline Simulateur::installer(const fs::path& scenario_json) {
    std::ifstream in(scenario_json, std::ios::binary);
    if (!in) throw std::runtime_error("Scénario du simulateur illisible : " + scenario_json.string());
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) throw std::runtime_error("Scénario du simulateur invalide : " + scenario_json.string());
    Scenario sc;
    sc.projet = j.value("projet", sc.projet);
    sc.timeline = j.value("timeline", sc.timeline);
    sc.cadence = j.value("cadence", sc.cadence);
    for (const auto& f : j.value("fichiers", nlohmann::json::array())) {
        fs::path p = f.get<std::string>();
        sc.fichiers.push_back(p.is_relative() ? scenario_json.parent_path() / p : p);
    }
    auto opt64 = [](const nlohmann::json& o, const char* k) -> std::optional<std::int64_t> {
        if (!o.contains(k) || !o[k].is_number()) return std::nullopt;
        return o[k].get<std::int64_t>();
    };
    for (const auto& p : j.value("plans", nlohmann::json::array())) {
        PlanScenario plan;
        plan.fichier = p.value("fichier", std::size_t{0});
        plan.startFrame = opt64(p, "startFrame");
        plan.endFrame = opt64(p, "endFrame");
        plan.recordFrame = opt64(p, "recordFrame");
        if (auto t = opt64(p, "mediaType")) plan.mediaType = static_cast<int>(*t);
        if (auto t = opt64(p, "trackIndex")) plan.trackIndex = static_cast<int>(*t);
        sc.plans.push_back(plan);
    }
    return installer(sc);
}

std::shared_ptr<Simulateur> simulateur_du_processus() {
    static std::shared_ptr<Simulateur> instance = std::make_shared<Simulateur>();
    return instance;
}

}  // namespace vireline::ostravel::resolve
