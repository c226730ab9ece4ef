// The speakers of a conference: after the sorting analysis, the faces of every readable clip
// are grouped into cards; the user merges and names them, and the names place each clip into
// its speaker or audience folder.
#include "app/api.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/journal.h"
#include "derush/rapport.h"
#include "ostravel/beat/shot_quality.h"
#include "ostravel/conference/arrangement.h"
#include "ostravel/conference/personnes.h"
#include "ostravel/projets/catalogue.h"

namespace vireline::app {

namespace fs = std::filesystem;
using nlohmann::json;
namespace conference = ostravel::conference;

namespace {

constexpr const char* A_CLASSER = "À classer";
constexpr const char* SANS_ANALYSE = "Lance d'abord l'analyse.";
constexpr const char* SANS_SCENE = "Aucun passage sur scène : donne un nom à au moins un speaker.";

json echec(const std::string& message) { return {{"ok", false}, {"message", message}}; }

// A folder name coming from typed names stays one plain folder right below the root.
void verifier_dossier(const std::string& dossier) {
    const fs::path p(dossier);
    // The leading-dot test also catches "." and "..", and has_parent_path covers separators other
    // than '/' that the platform recognises, such as the backslash on Windows.
    if (dossier.empty() || dossier.find('/') != std::string::npos || dossier.front() == '.' || p.is_absolute() ||
        p.has_parent_path()) {
        throw std::runtime_error("Nom de dossier refusé : « " + dossier + " ».");
    }
}

}  // namespace

// Runs on the analysis thread, inside _analyse, whose handler turns an exception from here into
// the echec event. No report is written and resultat_ is left alone; both wait for
// speakers_nommer.
void Api::_speakers(std::vector<derush::LigneAnalyse> rows, std::optional<TypeTournage> type) {
    const auto debut = std::chrono::steady_clock::now();
    std::vector<conference::PlanAAnalyser> plans;
    for (const auto& r : rows) {
        if (r.category != ostravel::beat::BIN_ERROR) plans.push_back({r.path, r.date});
    }
    _js("progression", json::array({0, plans.size(), 0, "Reconnaissance des speakers…"}));
    auto etat = conference::analyser(plans, [&](int fait, int total, const std::string& nom) {
        const double ecoule_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
        // Extrapolates from the average time per clip: 4 of 10 done in 20 s gives 20 / 4 * 6 = 30
        // s left. The test on fait avoids dividing by zero before the first clip is done.
        const double reste_s = fait > 0 ? ecoule_s / fait * (total - fait) : 0.0;
        _js("progression", json::array({fait, total, std::lround(reste_s), "Speakers · " + nom}));
    });
    const json cartes = conference::cartes_pour_la_page(etat);
    {
        // Everything is stored before the speakers event goes out, so a merge or naming sent in
        // reply finds conference_ set. The report path is cleared because it would describe
        // earlier rows.
        std::lock_guard lock(mutex_);
        lignes_ = std::move(rows);
        type_ = type;
        rapport_.reset();
        conference_ = std::make_shared<const conference::EtatConference>(std::move(etat));
        conference_debut_ = debut;
    }
    _js("speakers", json::array({cartes}));
}

json Api::speakers_fusionner(const std::vector<int>& ids) {
    std::lock_guard lock(mutex_);
    if (!conference_) return echec(SANS_ANALYSE);
    // The state is never edited in place: a new object replaces the pointer, so a speakers_nommer
    // call that already copied the old pointer keeps working on an unchanged state.
    conference_ = std::make_shared<const conference::EtatConference>(conference::fusionner(*conference_, ids));
    return conference::cartes_pour_la_page(*conference_);
}

json Api::speakers_nommer(const std::map<std::string, std::string>& noms) {
    std::shared_ptr<const conference::EtatConference> etat;
    std::vector<derush::LigneAnalyse> rows;
    fs::path root;
    {
        // Copying the inputs under the lock lets the classification and the report writing below
        // run without holding mutex_.
        std::lock_guard lock(mutex_);
        if (!conference_ || !lignes_ || !racine_) return echec(SANS_ANALYSE);
        etat = conference_;
        rows = *lignes_;
        root = *racine_;
    }
    try {
        const auto placement = conference::classer(*etat, noms);
        // At least one clip must be placed outside the audience, otherwise the user is asked for a
        // name and nothing is stored.
        const bool sur_scene = std::any_of(placement.begin(), placement.end(),
                                           [](const auto& p) { return !conference::est_public(p.second); });
        if (!sur_scene) return echec(SANS_SCENE);
        std::vector<std::string> ordre;
        for (const auto& p : etat->plans) ordre.push_back(p.chemin);
        const auto numeros = conference::numeroter(placement, ordre);
        for (auto& r : rows) {
            auto it = placement.find(r.path);
            // A clip that classer did not place goes to the A_CLASSER folder. The plain label
            // stays in sequence, while dossier takes the name from numeroter when there is one.
            const std::string dossier = it == placement.end() ? A_CLASSER : it->second;
            auto numero = numeros.find(dossier);
            r.sequence = dossier;
            r.broll = false;
            r.dossier = numero == numeros.end() ? dossier : numero->second;
            r.dossier_camera.reset();
            // The check comes after numbering because this final name, not the typed one, is what
            // the row carries into the report.
            verifier_dossier(*r.dossier);
        }
        const auto& type_conference = ostravel::projets::CONFERENCE();
        const TypeTournage type{type_conference.cle, type_conference.nom};
        // The report is written before any shared field changes, so if this throws, the previous
        // rows and result stay in place and the user can name again.
        const fs::path report = derush::write_report(root, rows);
        std::lock_guard lock(mutex_);
        // Measured from the start of the recognition, so the time the user spent on the cards is
        // included.
        const double duree_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - conference_debut_).count();
        // The summary has to be built before rows is moved from on the next line.
        json resume = _resume(rows, duree_s, type, reparations_);
        lignes_ = std::move(rows);
        type_ = type;
        rapport_ = report;
        resultat_ = resume;
        json out = {{"ok", true}};
        out.update(resume);
        return out;
    } catch (const std::exception& e) {
        journal() << "Le nommage des speakers a échoué : " << e.what() << std::endl;
        return {{"ok", false}, {"message", e.what()}, {"journal", chemin_journal().string()}};
    }
}

}  // namespace vireline::app
