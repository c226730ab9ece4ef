#include "entrainement_conference.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>

#include <fmt/format.h>

#include "derush/scan.h"
#include "ostravel/conference/arrangement.h"
#include "ostravel/conference/cache.h"
#include "ostravel/conference/constantes.h"
#include "ostravel/fondation/statistiques.h"

namespace vireline::outils {

namespace fs = std::filesystem;
namespace conf = ostravel::conference;

// Strips a leading number, then keeps the name only if it is an audience folder; other folders
// count as stage. "01 - Katia" becomes "Katia" and gives the stage class, while "02 - B-roll"
// gives "B-roll".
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
    // Compares file names without their folders, so clips filmed in turn but sorted into different
    // folders are interleaved again.
    std::sort(clips.begin(), clips.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    int k = 0;
    for (const auto& clip : clips) {
        const std::string classe = classe_du_dossier(racine, clip);
        // Clips directly at the root are skipped before the costly measurement, and before either
        // list grows, which keeps shots and classes aligned.
        if (classe.empty()) continue;
        journal << "  [" << ++k << "/" << clips.size() << "] " << clip.lexically_relative(racine).string() << std::endl;
        c.etat.plans.push_back(conf::analyser_plan(clip.string()));
        c.classes.push_back(classe);
    }
    // Needs the complete list of shots, since a person is grouped across shots and card members
    // hold shot indices.
    c.etat.personnes = conf::cartes(c.etat.plans);
    return c;
}

std::map<std::string, std::string> noms_d_entrainement(const ConferenceTriee& c) {
    std::map<std::string, std::string> noms;
    for (const auto& carte : c.etat.personnes) {
        // Sets, because a card can hold several faces from one shot and that shot must count once.
        std::set<int> plans;
        std::set<int> sur_scene;
        for (const auto& [plan, empreinte] : carte.membres) {
            plans.insert(plan);
            if (c.classes[static_cast<std::size_t>(plan)] == conf::CLASSE_SCENE) sur_scene.insert(plan);
        }
        // A strict majority of the shots is required: 3 stage shots out of 5 gives 6 > 5 and a
        // name, 2 out of 4 gives 4 > 4 and none.
        if (2 * sur_scene.size() > plans.size()) noms[std::to_string(carte.id)] = "speaker " + std::to_string(carte.id);
    }
    return noms;
}

ExemplesConference exemples_conference(const ConferenceTriee& c, const std::vector<std::string>& etiquettes) {
    const auto noms_cartes = conf::noms_des_cartes(noms_d_entrainement(c));
    // Goes from a face, as (shot, embedding within the shot), to the name of its card. Faces on
    // unnamed cards are left out.
    std::map<std::pair<int, int>, std::string> nommes;
    for (const auto& carte : c.etat.personnes) {
        auto it = noms_cartes.find(carte.id);
        if (it == noms_cartes.end()) continue;
        for (const auto& m : carte.membres) nommes[m] = it->second;
    }
    // One reading per shot in shot order, because the features are computed from both lists
    // together and the rows are then paired with `c.classes` by index.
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
            // Counts the shots that carry the label, whatever the value attached to it.
            for (const auto& [e, v] : *p.vision.etiquettes) ++vus[e];
        }
    }
    std::vector<std::pair<std::string, int>> tries(vus.begin(), vus.end());
    // Stable over the name order of the map, so equal counts stay sorted by name before the cut.
    std::stable_sort(tries.begin(), tries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> out;
    for (std::size_t k = 0; k < std::min(taille, tries.size()); ++k) out.push_back(tries[k].first);
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// The system clock is floored to whole days in UTC, so around midnight the date can differ from
// the local one.
std::string aujourd_hui() {
    const auto jour = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    const std::chrono::year_month_day ymd{jour};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
}

// The order fixes the class numbers, from 0 for the stage to 3 for `B_ROLL`. The list stays the
// same even when a class has no shot in the training set, which lets `validation_croisee` add
// tables from different models cell by cell.
const std::vector<std::string>& classes_modele() {
    static const std::vector<std::string> c = {conf::CLASSE_SCENE, conf::PUBLIC_ASSIS, conf::PUBLIC_DEBOUT,
                                               conf::B_ROLL};
    return c;
}

}  // namespace

conf::ModeleConference entrainer_conference(const std::vector<ConferenceTriee>& conferences, std::size_t taille,
                                            const ReglagesRegression& reglages) {
    conf::ModeleConference m;
    m.etiquettes = vocabulaire_conference(conferences, taille);
    m.classes = classes_modele();
    // Read after the labels are set, since the row width depends on the vocabulary. Each row holds
    // 2 * d values, and column d + k falls back on the same median as column k.
    const std::size_t d = m.largeur();
    std::vector<std::vector<double>> lignes;
    std::vector<int> y;
    for (const auto& c : conferences) {
        auto ex = exemples_conference(c, m.etiquettes);
        for (std::size_t i = 0; i < ex.lignes.size(); ++i) {
            lignes.push_back(ex.lignes[i]);
            y.push_back(
                static_cast<int>(std::find(m.classes.begin(), m.classes.end(), ex.classes[i]) - m.classes.begin()));
        }
    }
    if (lignes.empty()) throw std::runtime_error("Aucun plan classé : rien pour apprendre.");
    // Medians of the shots' own values: what a missing value (no sound, no posture reader) becomes.
    m.medianes.assign(d, 0.0);
    for (std::size_t k = 0; k < d; ++k) {
        std::vector<double> connues;
        for (const auto& l : lignes) {
            // NaN marks a missing value and must stay out of the median, as it would break the
            // ordering of the values.
            if (!std::isnan(l[k])) connues.push_back(l[k]);
        }
        m.medianes[k] = ostravel::fondation::mediane(connues);
    }
    Eigen::MatrixXd x(static_cast<Eigen::Index>(lignes.size()), static_cast<Eigen::Index>(2 * d));
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        // Fills the gaps, because the regression needs a number in each cell. With d = 10, a NaN
        // in column 13 takes median 3. The medians are kept in the model because
        // `confusion_conference` hands its rows to `predire` with the NaN still in them.
        for (std::size_t k = 0; k < 2 * d; ++k) {
            const double v = lignes[i][k];
            x(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(k)) = std::isnan(v) ? m.medianes[k % d] : v;
        }
    }
    m.provenance = conf::Provenance{{}, static_cast<int>(lignes.size()), aujourd_hui()};
    for (const auto& c : conferences) m.provenance->conferences.push_back(c.racine.filename().string());
    const Regression r = ajuster(x, y, static_cast<int>(m.classes.size()), reglages);
    for (Eigen::Index k = 0; k < r.moyennes.size(); ++k) {
        m.moyenne.push_back(r.moyennes(k));
        m.ecart.push_back(r.ecarts(k));
    }
    // One row of coefficients and one bias per class, in the order of `m.classes`.
    for (Eigen::Index c = 0; c < r.poids.rows(); ++c) {
        std::vector<double> ligne;
        for (Eigen::Index k = 0; k < r.poids.cols(); ++k) ligne.push_back(r.poids(c, k));
        m.coef.push_back(std::move(ligne));
        m.biais.push_back(r.biais(c));
    }
    return m;
}

double exactitude_conference(const conf::ModeleConference& modele, const std::vector<ConferenceTriee>& conferences) {
    return confusion_conference(modele, conferences).exactitude();
}

int Confusion::total() const {
    int n = 0;
    for (const auto& ligne : compte) {
        for (int k : ligne) n += k;
    }
    return n;
}

// Right answers lie on the diagonal, as rows are true classes and columns given ones. With rows 3,
// 1 and 0, 4 that is 7 out of 8, or 0.875; an empty table gives 0.0.
double Confusion::exactitude() const {
    int justes = 0;
    for (std::size_t c = 0; c < compte.size(); ++c) justes += compte[c][c];
    const int n = total();
    return n ? static_cast<double>(justes) / n : 0.0;
}

// `at` throws when `c` is out of range, which also covers the plain indexing further down. In the
// row 3, 1 of class 0 the share is 0.75. A class without shots gives nothing, so it cannot be
// mistaken for one that is always missed.
std::optional<double> Confusion::exactitude_de(std::size_t c) const {
    int n = 0;
    for (int k : compte.at(c)) n += k;
    if (n == 0) return std::nullopt;
    return static_cast<double>(compte[c][c]) / n;
}

Confusion confusion_conference(const conf::ModeleConference& modele, const std::vector<ConferenceTriee>& conferences) {
    Confusion out{modele.classes,
                  std::vector<std::vector<int>>(modele.classes.size(), std::vector<int>(modele.classes.size(), 0))};
    // Turns a class name into its row or column. A name the model does not have raises an error,
    // as it has no cell in the table.
    const auto numero = [&](const std::string& classe) {
        const auto it = std::find(modele.classes.begin(), modele.classes.end(), classe);
        if (it == modele.classes.end()) throw std::runtime_error("Classe inconnue du modèle : " + classe);
        return static_cast<std::size_t>(it - modele.classes.begin());
    };
    // Each conference is described on its own, because shot indices and card numbers mean
    // something only within one conference.
    for (const auto& c : conferences) {
        const auto ex = exemples_conference(c, modele.etiquettes);
        const auto predites = conf::predire(modele, ex.lignes);
        for (std::size_t i = 0; i < predites.size(); ++i) ++out.compte[numero(ex.classes[i])][numero(predites[i])];
    }
    return out;
}

void ecrire_confusion(const Confusion& m, std::ostream& out) {
    // The widths 16, 8 and 15 are repeated for the rows below; change them together or the columns
    // drift apart.
    out << fmt::format("{:<16}{:>8}", "vraie → donnée", "juste");
    for (const auto& c : m.classes) out << fmt::format("{:>15}", c);
    out << "\n";
    for (std::size_t v = 0; v < m.classes.size(); ++v) {
        const auto part = m.exactitude_de(v);
        // Shares per class are rounded to whole percents, so 0.875 prints as 88 %, while the last
        // line keeps one decimal and prints 87.5 %.
        out << fmt::format("{:<16}{:>8}", m.classes[v], part ? fmt::format("{:.0f} %", 100.0 * *part) : "—");
        for (int k : m.compte[v]) out << fmt::format("{:>15}", k);
        out << "\n";
    }
    out << fmt::format("exactitude : {:.1f} % sur {} plans", 100.0 * m.exactitude(), m.total()) << std::endl;
}

nlohmann::json conference_en_json(const ConferenceTriee& c) {
    nlohmann::json plans = nlohmann::json::array();
    for (std::size_t i = 0; i < c.etat.plans.size(); ++i) {
        const auto& p = c.etat.plans[i];
        nlohmann::json j = conf::mesure_en_json(p);
        j["classe"] = c.classes[i];
        // Stored relative to the root, so the file does not depend on where the conference was
        // measured.
        j["chemin"] = fs::path(p.chemin).lexically_relative(c.racine).string();
        // Four decimals: the cosine similarities the grouping reads move by less than 1e-3, and
        // the file stays a few hundred kilobytes.
        nlohmann::json empreintes = nlohmann::json::array();
        for (const auto& e : p.empreintes) {
            nlohmann::json v = nlohmann::json::array();
            // Rounded as a double, 0.123456 is written as 0.1235. Left as a float, the nearest
            // value to 0.1235 would be written with a long tail of digits.
            for (float x : e) v.push_back(std::round(static_cast<double>(x) * 1e4) / 1e4);
            empreintes.push_back(std::move(v));
        }
        j["empreintes"] = std::move(empreintes);
        plans.push_back(std::move(j));
    }
    return {{"conference", c.racine.filename().string()}, {"plans", plans}};
}

// Rebuilds a conference from the output of `conference_en_json`. The root is only the folder's
// name, so a shot's path comes back as something like Conf/01 - Katia/a.mp4, relative, and serves
// to identify the clip.
ConferenceTriee conference_de_json(const nlohmann::json& j) {
    ConferenceTriee c;
    c.racine = j.at("conference").get<std::string>();
    for (const auto& jp : j.at("plans")) {
        conf::MesurePlan p = conf::mesure_de_json(jp);
        p.chemin = (c.racine / jp.at("chemin").get<std::string>()).string();
        p.empreintes = jp.at("empreintes").get<std::vector<ostravel::visages::Empreinte>>();
        // The count stored with the measurement must match the embeddings read, otherwise the
        // shot's faces and its other values would disagree.
        if (p.empreintes.size() != jp.at("nb_empreintes").get<std::size_t>()) {
            throw std::runtime_error("Conférence mesurée incohérente : " + p.chemin);
        }
        // Blank thumbnails: the cards need one per embedding, the model none.
        p.vignettes.assign(p.empreintes.size(),
                           conf::Vignette(static_cast<std::size_t>(conf::COTE_VIGNETTE) * conf::COTE_VIGNETTE * 3, 0));
        c.etat.plans.push_back(std::move(p));
        c.classes.push_back(jp.at("classe").get<std::string>());
    }
    // The cards are not in the file; they are grouped again here from the rounded embeddings, once
    // all the shots are loaded.
    c.etat.personnes = conf::cartes(c.etat.plans);
    return c;
}

ConferenceTriee lire_conference(const fs::path& chemin, std::ostream& journal) {
    if (fs::is_directory(chemin)) return lire_conference_triee(chemin, journal);
    std::ifstream in(chemin, std::ios::binary);
    if (!in) throw std::runtime_error("Conférence introuvable : " + chemin.string());
    // Syntax errors, missing keys and wrong types all arrive as JSON exceptions and are reported
    // with the path. The mismatch error raised by `conference_de_json` is of another type and
    // passes through unchanged.
    try {
        return conference_de_json(nlohmann::json::parse(in));
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("Conférence mesurée illisible (" + chemin.string() + ") : " + e.what());
    }
}

Confusion validation_croisee(const std::vector<ConferenceTriee>& conferences, std::size_t taille,
                             const ReglagesRegression& reglages, std::ostream& journal) {
    // With a single conference, leaving it out would leave nothing to train on. The check also
    // guarantees that `somme` is set by the time it is returned.
    if (conferences.size() < 2) throw std::runtime_error("Il faut au moins deux conférences pour en écarter une.");
    std::optional<Confusion> somme;
    for (std::size_t k = 0; k < conferences.size(); ++k) {
        std::vector<ConferenceTriee> autres;
        for (std::size_t i = 0; i < conferences.size(); ++i) {
            if (i != k) autres.push_back(conferences[i]);
        }
        // Vocabulary, medians and weights all come from the other conferences, so nothing of the
        // one being judged reaches its model.
        const auto modele = entrainer_conference(autres, taille, reglages);
        const auto m = confusion_conference(modele, {conferences[k]});
        journal << "Écartée : " << conferences[k].racine.filename().string() << "\n";
        ecrire_confusion(m, journal);
        // The first table is taken whole, with its class names, and later ones are added to it.
        // The total thus weights each conference by its number of shots rather than averaging the
        // shares.
        if (!somme) {
            somme = m;
        } else {
            for (std::size_t v = 0; v < m.compte.size(); ++v) {
                for (std::size_t d = 0; d < m.compte[v].size(); ++d) somme->compte[v][d] += m.compte[v][d];
            }
        }
    }
    return *somme;
}

}  // namespace vireline::outils
