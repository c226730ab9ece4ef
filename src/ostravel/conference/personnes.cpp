/*
 * Shots are sorted, measured on several threads, and their faces grouped by embedding into one
 * card per person. A face is named throughout by a pair (shot index, embedding number) that points
 * into the measured shots, so the shot order must stay fixed once cards exist. The page receives
 * the cards' ids, and fusionner takes ids to join cards without measuring again.
 */
#include "ostravel/conference/personnes.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include <opencv2/core.hpp>

#include "ostravel/conference/constantes.h"
#include "ostravel/en_parallele.h"
#include "ostravel/visages/regroupement.h"
#include "ostravel/visages/vignette.h"

namespace vireline::ostravel::conference {

namespace {

// A set, because two faces of one group can come from the same shot, which counts once.
int plans_distincts(const std::vector<std::pair<int, int>>& membres) {
    std::set<int> plans;
    for (const auto& m : membres) plans.insert(m.first);
    return static_cast<int>(plans.size());
}

double hauteur_du_visage(const MesurePlan& plan, int empreinte) {
    for (const auto& f : plan.faces) {
        if (f.empreinte == empreinte) return f.hauteur;
    }
    return 0.0;
}

// The tallest face below HAUTEUR_VIGNETTE_MAX (very close faces are often cut by the frame),
// or the first face when every one is that tall.
std::string vignette_de(const std::vector<MesurePlan>& plans, const std::vector<std::pair<int, int>>& membres) {
    // Needs at least one member. The first stays chosen when no height passes the test below, and
    // the strict comparison keeps the earlier of two equal faces.
    const std::pair<int, int>* choisi = &membres.front();
    double meilleure = -1.0;
    for (const auto& m : membres) {
        const double h = hauteur_du_visage(plans[static_cast<std::size_t>(m.first)], m.second);
        if (h < HAUTEUR_VIGNETTE_MAX && h > meilleure) {
            meilleure = h;
            choisi = &m;
        }
    }
    const auto& octets =
        plans[static_cast<std::size_t>(choisi->first)].vignettes[static_cast<std::size_t>(choisi->second)];
    // The matrix borrows the stored bytes without copying, so they must number COTE_VIGNETTE ×
    // COTE_VIGNETTE × 3; the cast is there because the constructor takes a non-const pointer.
    cv::Mat rgb(COTE_VIGNETTE, COTE_VIGNETTE, CV_8UC3, const_cast<std::uint8_t*>(octets.data()));
    return visages::png_data_url(rgb);
}

}  // namespace

std::vector<Carte> cartes(const std::vector<MesurePlan>& plans) {
    std::vector<visages::Empreinte> empreintes;
    std::vector<std::pair<int, int>> origines;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        for (const auto& f : plans[i].faces) {
            // A negative number cannot index the embeddings. Past this filter empreintes and
            // origines grow together, so position k in groupes speaks of the face at origines[k].
            if (f.empreinte < 0 || f.hauteur < H_GROUPE) continue;
            empreintes.push_back(plans[i].empreintes[static_cast<std::size_t>(f.empreinte)]);
            origines.emplace_back(static_cast<int>(i), f.empreinte);
        }
    }
    const std::vector<int> groupes = visages::regrouper(empreintes, MEME_PERSONNE);
    std::map<int, std::vector<std::pair<int, int>>> membres;  // groups are numbered in order of first meeting
    for (std::size_t k = 0; k < groupes.size(); ++k) membres[groupes[k]].push_back(origines[k]);
    std::vector<Carte> out;
    for (const auto& [groupe, m] : membres) {
        const int n = plans_distincts(m);
        if (n < MIN_PLANS) continue;
        out.push_back({0, m, n, vignette_de(plans, m)});
    }
    // Stable, so persons with equal counts stay in order of first meeting: counts 5, 8, 5 give id
    // 0 to the 8, then 1 and 2 to the fives.
    std::stable_sort(out.begin(), out.end(), [](const Carte& a, const Carte& b) { return a.plans > b.plans; });
    for (std::size_t k = 0; k < out.size(); ++k) out[k].id = static_cast<int>(k);
    return out;
}

EtatConference analyser(std::vector<PlanAAnalyser> plans, const ProgressionConference& progression) {
    std::stable_sort(plans.begin(), plans.end(), [](const PlanAAnalyser& a, const PlanAAnalyser& b) {
        const double da = a.date.value_or(0.0);
        const double db = b.date.value_or(0.0);
        if (da != db) return da < db;
        return std::filesystem::path(a.chemin).filename().string() <
               std::filesystem::path(b.chemin).filename().string();
    });
    EtatConference etat;
    etat.plans.resize(plans.size());
    std::vector<bool> mesure(plans.size(), false);
    std::mutex verrou;
    std::size_t suivant_a_annoncer = 0;
    en_parallele(plans.size(), FILS_MESURE, [&](std::size_t i) {
        MesurePlan m = analyser_plan(plans[i].chemin);
        m.date = plans[i].date;
        // Measuring runs outside the lock. The lock covers the shared counter and mesure, whose
        // elements are packed bits, and also the callback, so a slow callback holds up the other
        // threads.
        std::lock_guard garde(verrou);
        etat.plans[i] = std::move(m);
        mesure[i] = true;
        // Progress in shooting order, whatever order the threads finish in.
        while (suivant_a_annoncer < plans.size() && mesure[suivant_a_annoncer]) {
            // If shots 1 and 2 finish before shot 0, they stay unannounced; when 0 ends, the loop
            // makes three calls in a row.
            ++suivant_a_annoncer;
            if (progression) {
                progression(static_cast<int>(suivant_a_annoncer), static_cast<int>(plans.size()),
                            std::filesystem::path(plans[suivant_a_annoncer - 1].chemin).filename().string());
            }
        }
    });
    etat.personnes = cartes(etat.plans);
    return etat;
}

EtatConference fusionner(EtatConference etat, const std::vector<int>& ids) {
    if (ids.size() < 2) return etat;
    auto trouver = [&](int id) {
        return std::find_if(etat.personnes.begin(), etat.personnes.end(), [&](const Carte& c) { return c.id == id; });
    };
    if (trouver(ids.front()) == etat.personnes.end()) return etat;
    std::vector<std::pair<int, int>> ajout;
    for (std::size_t k = 1; k < ids.size(); ++k) {
        // A repeat of the first id must be skipped, or the card that receives the others would be
        // erased.
        if (ids[k] == ids.front()) continue;
        auto it = trouver(ids[k]);
        if (it == etat.personnes.end()) continue;
        ajout.insert(ajout.end(), it->membres.begin(), it->membres.end());
        etat.personnes.erase(it);
    }
    // Looked up again because erase invalidates iterators at and after the removed card.
    auto premiere = trouver(ids.front());
    premiere->membres.insert(premiere->membres.end(), ajout.begin(), ajout.end());
    // Recounted rather than added: cards of 4 and 3 shots with one in common give 6.
    premiere->plans = plans_distincts(premiere->membres);
    return etat;
}

nlohmann::json cartes_pour_la_page(const EtatConference& etat) {
    nlohmann::json personnes = nlohmann::json::array();
    for (const auto& c : etat.personnes)
        personnes.push_back({{"id", c.id}, {"vignette", c.vignette}, {"plans", c.plans}});
    return {{"ok", true}, {"plans", etat.plans.size()}, {"personnes", personnes}};
}

}  // namespace vireline::ostravel::conference
