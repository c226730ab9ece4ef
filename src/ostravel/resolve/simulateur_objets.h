#pragma once
// The objects the simulator hands out and the helpers its sources share. Private to the
// simulator: simulateur_projet.cpp (projects, bins, media), simulateur_timeline.cpp (placing,
// timelines, items, graphs), simulateur.cpp (the Simulateur itself).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ostravel/resolve/images.h"
#include "ostravel/resolve/simulateur_archive.h"
#include "ostravel/resolve/simulateur_etat.h"
#include "ostravel/resolve/simulateur_fichier.h"
#include "ostravel/resolve/sonde_media.h"

namespace vireline::ostravel::resolve::sim {

namespace fs = std::filesystem;

// The project Resolve opens on, never saved: SaveProject cannot succeed on it.
inline constexpr const char* NOM_PROJET_PAR_DEFAUT = "Untitled Project";

// Rates Resolve offers for a project or a timeline, and its colour names.
extern const std::set<double> CADENCES;
extern const std::set<std::string> COULEURS_CLIP;
extern const std::set<std::string> COULEURS_MARQUEUR;
extern const std::vector<std::string> TYPES_PISTE;

std::optional<double> cadence_valide(const std::string& texte);
// 01:00:00:00 at `cadence`.
std::int64_t premiere_image(double cadence);
// The keys an item's GetProperty() lists: 26 picture keys on a video item, 21 transform and
// composite keys on a subtitle item, none on a sound item (Resolve has no audio key).
Dict proprietes_video();
Dict proprietes_sous_titre();

// Which build offers which call (simulateur_methodes.cpp).
bool methode_offerte(const EtatSimulateur& e, const std::string& type, const std::string& methode);
std::vector<std::string> methodes_offertes(const EtatSimulateur& e, const std::string& type);
std::vector<int> version_en_nombres(const std::string& texte);
// A setting as Resolve answers it: the frame rate as a real number, the rest as text.
Valeur valeur_reglage(const std::string& cle, const std::string& texte);
// Markers of a timeline, an item or a media-pool clip: the four calls they share. Nothing
// when `m` is not one of them.
std::optional<Valeur> traiter_marqueurs(std::map<std::int64_t, Marqueur>& marqueurs, const std::string& m,
                                        const Liste& a);
// The sound of an audio item (its level and Dialogue Leveler keys through GetProperty and
// SetProperty), nothing for other calls and items; and the loudness normaliser
// (simulateur_son.cpp).
std::optional<Valeur> traiter_son(EtatSimulateur& e, TimelineSim& t, const std::shared_ptr<Plan>& plan,
                                  const std::string& m, const Liste& a);
Valeur normaliser_son(TimelineSim& t, const Liste& a);
// Whether a call changes the project (so that Resolve will not switch away unsaved).
bool modifie_le_projet(const std::string& methode);

// --- arguments -----------------------------------------------------------------------------

inline const Valeur& arg(const Liste& a, std::size_t i, const char* methode) {
    if (i >= a.size()) throw ErreurScripting(fmt::format("{}() : argument {} manquant", methode, i + 1));
    return a[i];
}
inline std::string arg_texte(const Liste& a, std::size_t i, const char* m) {
    const Valeur& v = arg(a, i, m);
    if (!v.est_texte()) throw ErreurScripting(fmt::format("{}() : l'argument {} doit être un texte", m, i + 1));
    return v.comme_texte();
}
inline std::int64_t arg_entier(const Liste& a, std::size_t i, const char* m) {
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
        ++etat_->profondeur;
        Valeur reponse;
        try {
            reponse = appeler_sous_verrou(methode, arguments);
        } catch (...) {
            --etat_->profondeur;
            enregistrer_apres_echec(*etat_, methode);
            throw;
        }
        --etat_->profondeur;
        enregistrer_apres(*etat_, methode);  // a state kept in a file follows every change
        return reponse;
    }
    Valeur constante(const std::string&) override { return {}; }  // Resolve's getattr: None
    std::vector<std::string> noms() override {
        std::lock_guard lock(etat_->verrou);
        return methodes_offertes(*etat_, type());
    }

protected:
    Valeur appeler_sous_verrou(const std::string& methode, const Liste& arguments) {
        etat_->appels.push_back(std::string(type()) + "." + methode);
        Valeur reponse = repondre(methode, arguments);
        const std::string t = type();
        if (t != "ProjectManager" && t != "Resolve" && modifie_le_projet(methode) && reponse.vrai() &&
            etat_->projet_courant)
            etat_->projet_courant->modifie = true;
        return reponse;
    }
    Valeur repondre(const std::string& methode, const Liste& arguments) {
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
        if (!methode_offerte(*etat_, type(), methode)) absente(methode);
        return traiter(methode, arguments);
    }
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
    ObjMedia(std::shared_ptr<EtatSimulateur> e, std::shared_ptr<Media> m)
        : ObjetSim(std::move(e)), media(std::move(m)) {}
    const char* type() const override { return "MediaPoolItem"; }
    std::shared_ptr<Media> media;

protected:
    Valeur traiter(const std::string& m, const Liste& a) override;
};

// The graph of a timeline item (simulateur_graphe.cpp).
class ObjGraphe : public ObjetSim {
public:
    ObjGraphe(std::shared_ptr<EtatSimulateur> e, std::shared_ptr<Plan> p)
        : ObjetSim(std::move(e)), plan(std::move(p)) {}
    const char* type() const override { return "Graph"; }
    std::shared_ptr<Plan> plan;
    // The same calls made through the item or the timeline (their pre-19.1 forms), already locked.
    Valeur traiter_pour(const std::string& m, const Liste& a) { return traiter(m, a); }

protected:
    Valeur traiter(const std::string& m, const Liste& a) override;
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
    ObjMediaPool(std::shared_ptr<EtatSimulateur> e, std::shared_ptr<Projet> p)
        : ObjetSim(std::move(e)), projet(std::move(p)) {}
    const char* type() const override { return "MediaPool"; }
    std::shared_ptr<Projet> projet;

protected:
    Valeur traiter(const std::string& m, const Liste& a) override;
    // AppendToTimeline's answer on `t`, one element per record.
    Liste ajouter(const std::shared_ptr<TimelineSim>& t, const Liste& records);
};

class ObjProjet : public ObjetSim {
public:
    ObjProjet(std::shared_ptr<EtatSimulateur> e, std::shared_ptr<Projet> p)
        : ObjetSim(std::move(e)), projet(std::move(p)) {}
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
    Valeur constante(const std::string& nom) override;
    std::vector<std::string> noms() override;

protected:
    Valeur traiter(const std::string& m, const Liste& a) override;
};

Valeur objet_media(const std::shared_ptr<EtatSimulateur>& e, const std::shared_ptr<Media>& m);
Valeur objet_plan(const std::shared_ptr<EtatSimulateur>& e, const std::shared_ptr<TimelineSim>& t,
                  const std::shared_ptr<Plan>& p);

// --- placing (simulateur_timeline.cpp) -----------------------------------------------------

Piste* piste(TimelineSim& t, const std::string& type, std::int64_t index);
bool libre(const Piste& p, std::int64_t debut, std::int64_t fin, const Plan* sauf = nullptr);
void inserer(Piste& p, std::shared_ptr<Plan> plan);
std::shared_ptr<Plan> nouveau_plan(EtatSimulateur& e, const std::shared_ptr<Media>& media, const std::string& type);
// One record of AppendToTimeline on `t`: the item placed, or nothing when Resolve refuses the
// record; a record dropped for an occupied span may come back as a phantom (an item that is
// not on the timeline and has no unique id).
struct Placement {
    std::shared_ptr<Plan> plan;
    bool fantome = false;
};
Placement placer(EtatSimulateur& e, TimelineSim& t, const Valeur& brut);

// --- bins and media (simulateur_projet.cpp) ------------------------------------------------

std::shared_ptr<Dossier> parent_de(const std::shared_ptr<Dossier>& racine, const Media* media);
bool contient(const std::shared_ptr<Dossier>& racine, const Dossier* cherche);
std::shared_ptr<TimelineSim> nouvelle_timeline(EtatSimulateur& e, Projet& projet, const std::string& nom);
// A clip's properties with Resolve's spellings and formats, from its rate, frames and start.
void decrire_clip(Media& m, const std::string& chemin, const std::string& nom, const std::string& type,
                  const std::string& resolution);
// The media Resolve makes of a file, or nothing when it cannot read it.
std::shared_ptr<Media> importer(EtatSimulateur& e, Projet& projet, const std::string& chemin);

}  // namespace vireline::ostravel::resolve::sim
