// The people tool of the page: cards of the persons of the open timeline, merges, and the
// editor's choices applied as markers.
#include <string>

#include "app/api.h"
#include "ostravel/personnes/analyse.h"
#include "ostravel/resolve/connexion.h"

namespace vireline::app {

using nlohmann::json;
namespace personnes = ostravel::personnes;

namespace {

// Reported when a merge or the editor's choices arrive and there is neither a remembered nor a
// saved detection to work on.
constexpr const char* AUCUNE_DETECTION = "Lance d'abord la détection des visages.";

// Builds the record the page draws. An empty result is still "ok": the message then tells a
// timeline without any usable clip from one whose clips show no clear face.
json cartes(const personnes::Etat& etat, bool repris) {
    json liste = json::array();
    for (const personnes::Personne& p : etat.personnes) {
        json j = personnes::en_json(p);
        // Just these four keys of the person's JSON go to the page; anything else en_json writes
        // stays out of the cards.
        liste.push_back(
            {{"id", j["id"]}, {"vignette", j["vignette"]}, {"passages", j["passages"]}, {"choix", j["choix"]}});
    }
    json record = {
        {"ok", true}, {"repris", repris}, {"plans", etat.items.size()}, {"timeline", etat.nom}, {"personnes", liste}};
    if (liste.empty()) {
        record["message"] = etat.items.empty() ? "Aucun plan de cette timeline n'a de fichier sur le disque."
                                               : "Aucun visage net dans les plans de cette timeline.";
    }
    return record;
}

// Compares the uids position by position, so the same clips in another order count as a change.
// The size test comes first and keeps plans[k] in range.
bool memes_plans(const personnes::Etat& etat, const std::vector<personnes::PlanTimeline>& plans) {
    if (etat.items.size() != plans.size()) return false;
    for (size_t k = 0; k < plans.size(); ++k)
        if (etat.items[k].uid != plans[k].uid) return false;
    return true;
}

}  // namespace

// Finds a detection that still fits the open timeline: the remembered one, else whatever reprendre
// restores, else null. It never runs an analysis. The state returned is a separate object, so a
// caller may change it while other threads still read the one in visages_.
std::shared_ptr<personnes::Etat> Api::_visages_de(const ostravel::resolve::Resolve& resolve) {
    const ostravel::resolve::Timeline timeline = personnes::_timeline_ouverte(resolve);
    const std::string uid = timeline.GetUniqueId();
    std::shared_ptr<personnes::Etat> memoire;
    {
        // The lock covers the pointer copy alone, not the slower calls to Resolve below; the
        // copied shared_ptr keeps the state alive if visages_ is replaced meanwhile.
        std::lock_guard<std::mutex> garde(visages_mutex_);
        memoire = visages_;
    }
    // The uid is tested first, so the clip list is read from Resolve only when the remembered
    // state belongs to this timeline.
    if (memoire && memoire->uid == uid &&
        memes_plans(*memoire, personnes::plans_de_la_timeline(timeline, personnes::cadence_de(timeline)))) {
        auto etat = std::make_shared<personnes::Etat>(*memoire);
        etat->timeline = timeline;  // this connection's handle
        etat->nom = timeline.GetName();
        return etat;
    }
    if (auto repris = personnes::reprendre(timeline)) return std::make_shared<personnes::Etat>(std::move(*repris));
    return nullptr;
}

json Api::visages(bool relancer) {
    return _outil("visagesEnCours", [&](const ostravel::resolve::Resolve& resolve, const ProgressionOutil& log) {
        std::shared_ptr<personnes::Etat> etat = relancer ? nullptr : _visages_de(resolve);
        // Must be read before the analysis fills etat, otherwise a fresh detection would be
        // announced as a resumed one.
        const bool repris = etat != nullptr;
        if (!etat) {
            const auto timeline = personnes::_timeline_ouverte(resolve);
            etat = std::make_shared<personnes::Etat>(
                personnes::analyser(timeline, [&](int fait, int total, const std::string& nom) {
                    log(std::to_string(fait) + "/" + std::to_string(total) + " — " + nom);
                }));
        }
        {
            std::lock_guard<std::mutex> garde(visages_mutex_);
            visages_ = etat;
        }
        return cartes(*etat, repris);
    });
}

// Merges on a copy, saves it, then publishes it. If the merge or the save throws, visages_ still
// holds the state from before.
json Api::fusionner_visages(const json& ids) {
    std::shared_ptr<personnes::Etat> memoire;
    {
        std::lock_guard<std::mutex> garde(visages_mutex_);
        memoire = visages_;
    }
    // From the shell each command is a new process: the saved detection of the open timeline
    // stands in for the one a window would hold.
    if (!memoire) memoire = _visages_de(ostravel::resolve::bootstrap_resolve(true));
    if (!memoire) throw std::runtime_error(AUCUNE_DETECTION);
    auto etat = std::make_shared<personnes::Etat>(*memoire);
    etat->personnes = personnes::fusionner(etat->personnes, ids);
    personnes::enregistrer(*etat);
    {
        std::lock_guard<std::mutex> garde(visages_mutex_);
        visages_ = etat;
    }
    return cartes(*etat, true);
}

// Needs an earlier detection and does not start one. The new state is published last, so an
// exception from appliquer leaves visages_ unchanged.
json Api::appliquer_visages(const json& choix) {
    return _outil("visagesEnCours", [&](const ostravel::resolve::Resolve& resolve, const ProgressionOutil&) {
        std::shared_ptr<personnes::Etat> etat = _visages_de(resolve);
        if (!etat) throw std::runtime_error(AUCUNE_DETECTION);
        json resultat = personnes::appliquer(*etat, choix);
        personnes::attacher_choix(etat->personnes, etat->uid);
        {
            std::lock_guard<std::mutex> garde(visages_mutex_);
            visages_ = etat;
        }
        return resultat;
    });
}

}  // namespace vireline::app
