/*
 * Holds the simulator's control side: it creates the state, ties it to a file and builds test
 * scenes in it. One EtatSimulateur, shared with the objects handed to callers, carries projects,
 * canned answers and the call log, and the public methods that touch it directly do so under its
 * mutex. Setters for tests write straight into that state, then save it if a file is attached. A
 * scenario instead goes mostly through the same scripting calls a tool would make, so the
 * simulated refusals apply to it too. The JSON form of a scenario is only parsed into a Scenario
 * and passed on.
 */
#include "ostravel/resolve/simulateur.h"

#include <fstream>
#include <iostream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ostravel/resolve/images.h"
#include "ostravel/resolve/simulateur_fichier.h"
#include "ostravel/resolve/simulateur_objets.h"

namespace vireline::ostravel::resolve {

using namespace sim;
namespace fs = std::filesystem;

// --- the simulator itself ------------------------------------------------------------------

std::string EtatSimulateur::nouvel_uid() {
    // The last group carries the whole counter and keeps the ids distinct; the first group repeats
    // after 65535 steps. With the counter at 1 the id is 5e5e0001-5153-4d00-8000-000000000001.
    ++compteur;
    return fmt::format("{:08x}-5153-4d00-8000-{:012x}", 0x5e5e0000u + static_cast<unsigned>(compteur % 0xffff),
                       compteur);
}

// Adds the project to the list but does not make it current: the constructor does that itself, and
// an archive import leaves the open project alone.
std::shared_ptr<Projet> EtatSimulateur::nouveau_projet(const std::string& nom) {
    auto p = std::make_shared<Projet>();
    p->nom = nom;
    p->reglages = {{"timelineFrameRate", "24"},
                   {"timelinePlaybackFrameRate", "24"},
                   {"timelineResolutionWidth", "1920"},
                   {"timelineResolutionHeight", "1080"},
                   {"colorScienceMode", "davinciYRGB"}};
    p->racine = std::make_shared<Dossier>();
    p->racine->nom = "Master";
    // The root bin is also the current one, so clips go into "Master" until another bin is chosen.
    p->courant = p->racine;
    projets.push_back(p);
    return p;
}

std::vector<int> EtatSimulateur::version() const { return version_en_nombres(options.version); }

// A variable that is unset or empty leaves the default in place. For the audio gain, "1" and "oui"
// turn the option on and any other text turns it off.
Simulateur::Options Simulateur::Options::depuis(const fondation::Environnement& env) {
    Options o;
    if (auto v = env.non_vide(VARIABLE_VERSION)) o.version = *v;
    if (auto d = env.non_vide(VARIABLE_DOSSIER_LUT)) o.dossier_lut_maitre = *d;
    if (auto g = env.non_vide(VARIABLE_GAIN_AUDIO)) o.gain_audio_par_script = *g == "1" || *g == "oui";
    return o;
}

// A new simulator already has one project open, so callers have a current project without creating
// one.
Simulateur::Simulateur(Options options) : etat_(std::make_shared<EtatSimulateur>()) {
    etat_->options = options;
    etat_->projet_courant = etat_->nouveau_projet(NOM_PROJET_PAR_DEFAUT);
}

Simulateur::Simulateur() : Simulateur(Options{}) {}
Simulateur::~Simulateur() = default;

// Works in a strict order: folders, file lock, then reading or first writing. The new lock stays
// in a local variable until all of that has succeeded, so a throw releases it and leaves the lock
// of any earlier file in place.
bool Simulateur::garder_dans(const fs::path& fichier) {
    std::lock_guard lock(etat_->verrou);
    // Made absolute and normalised so that "a/../etat.json" and "etat.json" name the same file,
    // and so that a later change of working directory does not move it.
    const fs::path chemin = fs::absolute(fichier).lexically_normal();
    std::error_code ec;
    // Kept to put both fields back if reading or writing fails below.
    auto ancien = etat_->fichier;
    auto ancien_texte = etat_->enregistre;
    std::unique_ptr<fondation::VerrouFichier> verrou;
    try {
        if (!chemin.parent_path().empty()) fs::create_directories(chemin.parent_path());
    } catch (const fs::filesystem_error& e) {
        throw std::runtime_error("État du simulateur Resolve non enregistré (" + chemin.string() +
                                 ") : " + e.code().message());
    }
    try {
        verrou = std::make_unique<fondation::VerrouFichier>(chemin, etat_->options.attente_fichier, [&] {
            std::cerr << "L'état du simulateur Resolve (" << chemin.string()
                      << ") sert à une autre commande : attente de sa fin…" << std::endl;
        });
    } catch (const std::exception& e) {
        throw std::runtime_error("État du simulateur Resolve indisponible (" + chemin.string() + ") : " + e.what());
    }
    // Read only once the lock is held: what the other command wrote is then complete.
    const bool existe = fs::exists(chemin, ec);
    // Set before the load or the save, since both are given only the state and no path.
    etat_->fichier = chemin;
    try {
        if (existe) {
            charger_etat(*etat_);
        } else {
            // The text remembered for an earlier file must not carry over to this new one.
            etat_->enregistre.clear();
            enregistrer_etat(*etat_);
        }
    } catch (const fs::filesystem_error& e) {
        etat_->fichier = ancien;
        etat_->enregistre = ancien_texte;
        throw std::runtime_error("État du simulateur Resolve non enregistré (" + chemin.string() +
                                 ") : " + e.code().message());
    } catch (...) {
        // Other errors keep their own type and message; only the attachment to the file is undone
        // before they go on.
        etat_->fichier = ancien;
        etat_->enregistre = ancien_texte;
        throw;
    }
    // Taking over the new lock destroys the previous one, so an earlier file becomes free only
    // now.
    etat_->verrou_fichier = std::move(verrou);
    return existe;
}

// Does nothing when no file is attached. The last write happens while the file lock is still held;
// releasing it first would let a waiting process read a state about to be replaced.
void Simulateur::rendre_fichier() {
    std::lock_guard lock(etat_->verrou);
    if (!etat_->fichier) return;
    enregistrer_etat(*etat_);
    etat_->fichier.reset();
    etat_->verrou_fichier.reset();
}

// Expects the caller to hold the state's mutex already, and does not take it itself. Without an
// attached file it does nothing.
void Simulateur::enregistrer() {
    if (etat_->fichier) enregistrer_etat(*etat_);
}

Resolve Simulateur::scriptapp() {
    std::lock_guard lock(etat_->verrou);
    // The empty Resolve stands for a closed application; callers test it as they would the real
    // answer.
    if (!etat_->ouvert) return Resolve();
    return Resolve(std::make_shared<ObjResolve>(etat_));
}

void Simulateur::definir_ouvert(bool ouvert) {
    std::lock_guard lock(etat_->verrou);
    etat_->ouvert = ouvert;
    enregistrer();
}

void Simulateur::definir_pret(bool pret) {
    std::lock_guard lock(etat_->verrou);
    etat_->pret = pret;
    enregistrer();
}

void Simulateur::fermer_projet() {
    std::lock_guard lock(etat_->verrou);
    etat_->projet_courant = nullptr;
    enregistrer();
}

// Rules are stored by method name, so a new rule replaces the earlier one for that name, whichever
// of refuser, refuser_si or repondre set it. The four fields are the answer, the number of times,
// the condition and the computed answer.
void Simulateur::refuser(const std::string& methode, Valeur reponse, int fois) {
    std::lock_guard lock(etat_->verrou);
    etat_->refus[methode] = {std::move(reponse), fois, {}, {}};
}

void Simulateur::repondre(const std::string& methode, std::function<std::optional<Valeur>(const Liste&)> calcul) {
    std::lock_guard lock(etat_->verrou);
    // A count of -1 means the rule never wears out; the fixed answer stays empty because `calcul`
    // supplies it.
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

// Raises std::logic_error without a current project, as there is no bin to receive the clip. The
// clip is marked as having a picture in every case; `son` only adds sound.
MediaPoolItem Simulateur::ajouter_clip_genere(const std::string& nom, double fps, std::int64_t frames,
                                              const std::string& type, bool son) {
    std::lock_guard lock(etat_->verrou);
    if (!etat_->projet_courant) throw std::logic_error("aucun projet courant dans le simulateur");
    auto m = std::make_shared<Media>();
    m->uid = etat_->nouvel_uid();
    m->fps = fps;
    m->frames = frames;
    m->video = true;
    m->audio = son;
    decrire_clip(*m, "", nom, type, "");
    // Goes into the bin currently selected, which need not be the root.
    etat_->projet_courant->courant->clips.push_back(m);
    enregistrer();
    return MediaPoolItem(std::make_shared<ObjMedia>(etat_, m));
}

// Raises std::logic_error for a timeline from another back-end, and std::runtime_error when the
// span is empty, reversed or overlaps another caption.
void Simulateur::ajouter_sous_titre(const Timeline& timeline, int numero, std::int64_t debut, std::int64_t fin,
                                    const std::string& texte) {
    auto o = std::dynamic_pointer_cast<ObjTimeline>(timeline.objet());
    if (!o) throw std::logic_error("ajouter_sous_titre : timeline qui ne vient pas du simulateur");
    std::lock_guard lock(etat_->verrou);
    auto& pistes = o->timeline->pistes["subtitle"];
    // Creates the tracks up to the requested one, as tracks are numbered without gaps: asking for
    // 3 when none exists makes "Subtitle 1", "Subtitle 2" and "Subtitle 3".
    while (static_cast<int>(pistes.size()) < numero)
        pistes.push_back({fmt::format("Subtitle {}", pistes.size() + 1), "", false, {}});
    Piste* p = piste(*o->timeline, "subtitle", numero);
    if (!p || fin <= debut || !libre(*p, debut, fin))
        throw std::runtime_error("Simulateur : sous-titre impossible à cet endroit");
    auto plan = nouveau_plan(*etat_, nullptr, "subtitle");
    plan->nom = texte;  // the one routine known to read a caption reads its name
    plan->debut = debut;
    plan->fin = fin;
    // A caption has no media, so its source span is simply its length: [100, 148) gives 48.
    plan->source_fin = fin - debut;
    inserer(*p, plan);
}

Dict Simulateur::cdl(const TimelineItem& item, int noeud) const {
    auto o = std::dynamic_pointer_cast<ObjPlan>(item.objet());
    if (!o) throw std::logic_error("cdl : élément qui ne vient pas du simulateur");
    std::lock_guard lock(etat_->verrou);
    // Nodes count from 1, as in Resolve; a number outside the graph gives an empty dictionary, not
    // an error.
    if (noeud < 1 || noeud > static_cast<int>(o->plan->noeuds.size())) return {};
    return o->plan->noeuds[static_cast<std::size_t>(noeud - 1)].cdl;
}

void Simulateur::definir_noeuds(const TimelineItem& item, const std::vector<std::string>& labels) {
    auto o = std::dynamic_pointer_cast<ObjPlan>(item.objet());
    if (!o) throw std::logic_error("definir_noeuds : élément qui ne vient pas du simulateur");
    std::lock_guard lock(etat_->verrou);
    // Replaces the whole graph: the new nodes carry only their labels, and earlier LUTs and CDLs
    // are gone.
    o->plan->noeuds.clear();
    for (const auto& l : labels) o->plan->noeuds.push_back({l, {}, {}});
    enregistrer();
}

// Each lock is held only for a short block, and the object-model calls between them run without
// it. The order matters: empty the project, set the rate, import, create the timeline, place the
// plans, then add the captions.
Timeline Simulateur::installer(const Scenario& sc) {
    Resolve resolve = scriptapp();
    ProjectManager pm = resolve.GetProjectManager();
    if (!pm) throw std::runtime_error("Simulateur : Resolve n'est pas prêt.");
    {
        // A scripted state starts from scratch: nothing unsaved stands in the way.
        std::lock_guard lock(etat_->verrou);
        if (etat_->projet_courant) etat_->projet_courant->modifie = false;
    }
    Project projet = pm.LoadProject(sc.projet);
    if (!projet) projet = pm.CreateProject(sc.projet);
    if (!projet) throw std::runtime_error("Simulateur : projet impossible : " + sc.projet);
    {
        std::lock_guard lock(etat_->verrou);
        auto p = etat_->projet_courant;
        // An existing project of the same name is emptied, so running a scenario twice gives the
        // same content. The current bin goes back to the root, because the one selected before may
        // just have been removed.
        p->timelines.clear();
        p->timeline_courante = nullptr;
        p->racine->clips.clear();
        p->racine->sous_dossiers.clear();
        p->courant = p->racine;
    }
    const std::string cadence = texte_cadence(sc.cadence);
    // The playback rate follows (Resolve refuses it to scripts).
    if (!projet.SetSetting("timelineFrameRate", cadence))
        throw std::runtime_error("Simulateur : cadence refusée : " + cadence);
    MediaPool pool = projet.GetMediaPool();
    std::vector<MediaPoolItem> items;
    for (const auto& f : sc.fichiers) {
        // Files are imported one at a time so that items[i] is always the clip of sc.fichiers[i];
        // plans refer to them by that index.
        auto imported = pool.ImportMedia({f.string()});
        if (imported.size() != 1) throw std::runtime_error("Simulateur : import impossible de " + f.string());
        items.push_back(imported.front());
    }
    Timeline timeline = pool.CreateEmptyTimeline(sc.timeline);
    if (!timeline || !projet.SetCurrentTimeline(timeline))
        throw std::runtime_error("Simulateur : timeline impossible : " + sc.timeline);
    std::vector<AppendRecord> records;
    if (sc.plans.empty()) {
        // With every optional field empty, a record stands for the whole file placed after the
        // previous one.
        for (const auto& item : items) records.push_back({item, {}, {}, {}, {}, {}});
    }
    for (const auto& plan : sc.plans) {
        if (plan.fichier >= items.size()) throw std::runtime_error("Simulateur : plan sans fichier");
        // A scenario names the tracks its plans sit on: they are made as needed, as the
        // subtitle tracks are (a script would call AddTrack first).
        if (plan.trackIndex && plan.mediaType) {
            // Only 2 means audio; other values count as video. With one audio track and trackIndex
            // 3, the loop adds two tracks.
            const std::string type = *plan.mediaType == 2 ? "audio" : "video";
            while (timeline.GetTrackCount(type) < *plan.trackIndex) {
                if (!timeline.AddTrack(type)) throw std::runtime_error("Simulateur : piste impossible : " + type);
            }
        }
        records.push_back(
            {items[plan.fichier], plan.startFrame, plan.endFrame, plan.mediaType, plan.trackIndex, plan.recordFrame});
    }
    if (!records.empty()) {
        // A refused record can come back as an empty item or as a phantom with an empty unique id;
        // both stop the scenario.
        for (const auto& placed : pool.AppendToTimeline(records))
            if (!placed || placed.GetUniqueId().empty())
                throw std::runtime_error("Simulateur : un plan du scénario a été refusé.");
    }
    // Caption frames in a scenario are relative. If the timeline starts at 90000, a caption from
    // 10 to 60 is placed at [90010, 90060).
    const std::int64_t debut = timeline.GetStartFrame();
    for (const auto& st : sc.sous_titres)
        ajouter_sous_titre(timeline, st.piste, debut + st.debut, debut + st.fin, st.texte);
    return timeline;
}

Timeline Simulateur::installer(const fs::path& scenario_json) {
    std::ifstream in(scenario_json, std::ios::binary);
    if (!in) throw std::runtime_error("Scénario du simulateur illisible : " + scenario_json.string());
    // Parsing is asked not to throw: a syntax error gives a discarded value, which is not an
    // object and so falls into the error below.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) throw std::runtime_error("Scénario du simulateur invalide : " + scenario_json.string());
    Scenario sc;
    sc.projet = j.value("projet", sc.projet);
    sc.timeline = j.value("timeline", sc.timeline);
    sc.cadence = j.value("cadence", sc.cadence);
    for (const auto& f : j.value("fichiers", nlohmann::json::array())) {
        fs::path p = f.get<std::string>();
        // Relative paths count from the scenario file's folder, not from the working directory, so
        // a scenario can travel with its media.
        sc.fichiers.push_back(p.is_relative() ? scenario_json.parent_path() / p : p);
    }
    auto opt64 = [](const nlohmann::json& o, const char* k) -> std::optional<std::int64_t> {
        // The key is tested first because operator[] on a const JSON object requires it to exist.
        // A missing or non-numeric value stays empty, which differs from 0.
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
    for (const auto& st : j.value("sous_titres", nlohmann::json::array())) {
        Scenario::SousTitre s;
        s.piste = st.value("piste", 1);
        s.debut = st.value("debut", std::int64_t{0});
        s.fin = st.value("fin", std::int64_t{0});
        s.texte = st.value("texte", std::string());
        sc.sous_titres.push_back(s);
    }
    return installer(sc);
}

std::shared_ptr<Simulateur> simulateur_du_processus() {
    // Built on the first call, and the environment is read only then; later changes to the
    // variables have no effect. C++ makes this initialisation safe between threads.
    static std::shared_ptr<Simulateur> instance =
        std::make_shared<Simulateur>(Simulateur::Options::depuis(fondation::Environnement::courant()));
    return instance;
}

}  // namespace vireline::ostravel::resolve
