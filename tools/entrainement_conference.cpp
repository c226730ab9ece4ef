#include "entrainement_conference.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <regex>
#include <set>

#include "derush/scan.h"
#include "ostravel/conference/arrangement.h"
#include "ostravel/conference/constantes.h"

namespace vireline::outils {

namespace fs = std::filesystem;
namespace conf = ostravel::conference;

std::string classe_du_dossier(const fs::path& racine, const fs::path& clip) {
    const fs::path relatif = clip.lexically_relative(racine);
    auto it = relatif.begin();
    if (it == relatif.end() || std::next(it) == relatif.end()) return {};
    static const std::regex numero(R"(^\s*\d+\s*-\s*)");
    const std::string dossier = std::regex_replace(it->string(), numero, "");
    return conf::est_public(dossier) ? dossier : conf::CLASSE_SCENE;
}

ConferenceTriee lire_conference_triee(const fs::path& racine, std::ostream& journal) {
    ConferenceTriee c{racine, {}, {}};
    auto clips = derush::find_video_files_recursive(racine);
    std::sort(clips.begin(), clips.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    int k = 0;
    for (const auto& clip : clips) {
        const std::string classe = classe_du_dossier(racine, clip);
        if (classe.empty()) continue;
        journal << "  [" << ++k << "/" << clips.size() << "] " << clip.lexically_relative(racine).string() << std::endl;
        c.etat.plans.push_back(conf::analyser_plan(clip.string()));
        c.classes.push_back(classe);
    }
    c.etat.personnes = conf::cartes(c.etat.plans);
    return c;
}

std::map<std::string, std::string> noms_d_entrainement(const ConferenceTriee& c) {
    std::map<std::string, std::string> noms;
    for (const auto& carte : c.etat.personnes) {
        std::set<int> plans;
        std::set<int> sur_scene;
        for (const auto& [plan, empreinte] : carte.membres) {
            plans.insert(plan);
            if (c.classes[static_cast<std::size_t>(plan)] == conf::CLASSE_SCENE) sur_scene.insert(plan);
        }
        if (2 * sur_scene.size() > plans.size()) noms[std::to_string(carte.id)] = "speaker " + std::to_string(carte.id);
    }
    return noms;
}

ExemplesConference exemples_conference(const ConferenceTriee& c, const std::vector<std::string>& etiquettes) {
    const auto noms_cartes = conf::noms_des_cartes(noms_d_entrainement(c));
    std::map<std::pair<int, int>, std::string> nommes;
    for (const auto& carte : c.etat.personnes) {
        auto it = noms_cartes.find(carte.id);
        if (it == noms_cartes.end()) continue;
        for (const auto& m : carte.membres) nommes[m] = it->second;
    }
    std::vector<conf::LectureNoms> lectures;
    for (std::size_t i = 0; i < c.etat.plans.size(); ++i) {
        lectures.push_back(conf::lire_noms(c.etat.plans[i], static_cast<int>(i), nommes));
    }
    return {conf::caracteristiques(c.etat.plans, lectures, etiquettes), c.classes};
}

std::vector<std::string> vocabulaire_conference(const std::vector<ConferenceTriee>& conferences, std::size_t taille) {
    std::map<std::string, int> vus;
    for (const auto& c : conferences) {
        for (const auto& p : c.etat.plans) {
            if (!p.vision.etiquettes) continue;
            for (const auto& [e, v] : *p.vision.etiquettes) ++vus[e];
        }
    }
    std::vector<std::pair<std::string, int>> tries(vus.begin(), vus.end());
    std::stable_sort(tries.begin(), tries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> out;
    for (std::size_t k = 0; k < std::min(taille, tries.size()); ++k) out.push_back(tries[k].first);
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

double mediane(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

const std::vector<std::string>& classes_modele() {
    static const std::vector<std::string> c = {conf::CLASSE_SCENE, conf::PUBLIC_ASSIS, conf::PUBLIC_DEBOUT, conf::B_ROLL};
    return c;
}

}  // namespace

conf::ModeleConference entrainer_conference(const std::vector<ConferenceTriee>& conferences, std::size_t taille,
                                            const ReglagesRegression& reglages) {
    conf::ModeleConference m;
    m.etiquettes = vocabulaire_conference(conferences, taille);
    m.classes = classes_modele();
    const std::size_t d = m.largeur();
    std::vector<std::vector<double>> lignes;
    std::vector<int> y;
    for (const auto& c : conferences) {
        auto ex = exemples_conference(c, m.etiquettes);
        for (std::size_t i = 0; i < ex.lignes.size(); ++i) {
            lignes.push_back(ex.lignes[i]);
            y.push_back(static_cast<int>(std::find(m.classes.begin(), m.classes.end(), ex.classes[i]) - m.classes.begin()));
        }
    }
    if (lignes.empty()) throw std::runtime_error("Aucun plan classé : rien pour apprendre.");
    // Medians of the shots' own values: what a missing value (no sound, no posture reader) becomes.
    m.medianes.assign(d, 0.0);
    for (std::size_t k = 0; k < d; ++k) {
        std::vector<double> connues;
        for (const auto& l : lignes) {
            if (!std::isnan(l[k])) connues.push_back(l[k]);
        }
        m.medianes[k] = mediane(connues);
    }
    Eigen::MatrixXd x(static_cast<Eigen::Index>(lignes.size()), static_cast<Eigen::Index>(2 * d));
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        for (std::size_t k = 0; k < 2 * d; ++k) {
            const double v = lignes[i][k];
            x(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(k)) = std::isnan(v) ? m.medianes[k % d] : v;
        }
    }
    const Regression r = ajuster(x, y, static_cast<int>(m.classes.size()), reglages);
    for (Eigen::Index k = 0; k < r.moyennes.size(); ++k) {
        m.moyenne.push_back(r.moyennes(k));
        m.ecart.push_back(r.ecarts(k));
    }
    for (Eigen::Index c = 0; c < r.poids.rows(); ++c) {
        std::vector<double> ligne;
        for (Eigen::Index k = 0; k < r.poids.cols(); ++k) ligne.push_back(r.poids(c, k));
        m.coef.push_back(std::move(ligne));
        m.biais.push_back(r.biais(c));
    }
    return m;
}

double exactitude_conference(const conf::ModeleConference& modele, const std::vector<ConferenceTriee>& conferences) {
    std::size_t justes = 0;
    std::size_t total = 0;
    for (const auto& c : conferences) {
        const auto ex = exemples_conference(c, modele.etiquettes);
        const auto predites = conf::predire(modele, ex.lignes);
        for (std::size_t i = 0; i < predites.size(); ++i) justes += predites[i] == ex.classes[i];
        total += predites.size();
    }
    return total ? static_cast<double>(justes) / static_cast<double>(total) : 0.0;
}

}  // namespace vireline::outils
