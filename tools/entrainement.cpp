/*
 * Learns which wedding sequence a clip belongs to from folders sorted by hand, and scores the
 * result. Rows read from the analysis file are filtered by `visible`, turned into descriptions,
 * then into vectors over a chosen vocabulary, while the folder of each clip supplies its class.
 * `entrainer` fixes the vocabulary first, gathers the examples of each wedding, fits one
 * regression on them and copies it into a model. Both training and scoring pair results with rows
 * by index, so the descriptions and the row pointers must come from the same call.
 */
#include "entrainement.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "derush/rapport.h"
#include "ostravel/apprentissage/canonique.h"
#include "ostravel/beat/shot_quality.h"
#include "ostravel/fondation/ecriture_atomique.h"

namespace vireline::outils {

namespace fs = std::filesystem;
namespace apprentissage = ostravel::apprentissage;

namespace {

// An empty label map passes, a missing one does not. `choisir_vocabulaire` dereferences
// `etiquettes` right after this test, so the `has_value` check must stay.
bool visible(const derush::LigneAnalyse& r) {
    return r.category != ostravel::beat::BIN_ERROR && r.etiquettes.has_value();
}

// Gives each optional measurement a plain default, so a row with gaps still yields a full
// description.
apprentissage::Description description_of(const derush::LigneAnalyse& r) {
    apprentissage::Description d;
    d.date = r.date;
    d.duree = r.duration;
    d.personnes = r.personnes.value_or(0);
    // A missing silhouette reading counts as empty, exactly like a reading of false.
    d.vide = !r.silhouettes.value_or(false);
    d.etiquettes = r.etiquettes.value_or(std::map<std::string, double>{});
    d.camera = r.camera.value_or("");
    d.dji = r.drone.value_or(false);
    return d;
}

}  // namespace

MariageTrie lire_mariage_trie(const fs::path& racine) {
    const fs::path file = racine / FICHIER_ANALYSE;
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Analyse introuvable : " + file.string() + ".");
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, bad syntax gives a discarded value, so broken JSON and valid
    // JSON that is not an array end in the same error below. An empty array is accepted and gives
    // a wedding without rows.
    const auto doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) {
        throw std::runtime_error("Analyse illisible : " + file.string() + " (une liste JSON de lignes est attendue).");
    }
    MariageTrie m{racine, {}};
    for (const auto& row : doc) m.lignes.push_back(derush::ligne_de_json(row));
    return m;
}

void ecrire_mariage_trie(const MariageTrie& mariage) {
    nlohmann::json doc = nlohmann::json::array();
    for (const auto& r : mariage.lignes) doc.push_back(derush::ligne_en_json(r));
    fs::create_directories(mariage.racine);
    // The text is built in full before the write starts, so a failure while serialising leaves an
    // earlier file as it was.
    ostravel::fondation::ecrire_atomiquement(mariage.racine / FICHIER_ANALYSE, doc.dump(1));
}

// Works on the text of the paths alone and does not touch the disk. With root /m, the clip
// /m/Soir/a.mp4 gives Soir/a.mp4, two parts, and Soir is looked up; /m/a.mp4 gives a single part
// and so no class. A path that leads out of the root starts with ".." and has no class either.
std::optional<std::string> classe_du_chemin(const fs::path& racine, const fs::path& clip) {
    const fs::path relative = clip.lexically_relative(racine);
    if (relative.empty() || *relative.begin() == ".." || std::distance(relative.begin(), relative.end()) < 2) {
        return std::nullopt;
    }
    auto cls = apprentissage::canonique(relative.begin()->string());
    const auto& known = apprentissage::SEQUENCES();
    // A name that `canonique` recognises can still be outside the list of sequences, hence the
    // second test.
    if (!cls || std::find(known.begin(), known.end(), *cls) == known.end()) return std::nullopt;
    return cls;
}

// When `lignes` is given, entry i of it is the row behind description i. The pointers aim into
// `mariage.lignes`, so they hold only while that wedding lives and its vector is not changed. Rows
// are appended to `lignes` without clearing it, so callers pass an empty vector.
std::vector<apprentissage::Description> descriptions(const MariageTrie& mariage,
                                                     std::vector<const derush::LigneAnalyse*>* lignes) {
    std::vector<apprentissage::Description> result;
    for (const auto& r : mariage.lignes) {
        if (!visible(r)) continue;
        result.push_back(description_of(r));
        if (lignes) lignes->push_back(&r);
    }
    return result;
}

std::vector<std::string> choisir_vocabulaire(const std::vector<MariageTrie>& mariages, size_t taille) {
    std::map<std::string, int> counts;
    for (const auto& m : mariages) {
        for (const auto& r : m.lignes) {
            if (!visible(r)) continue;
            for (const auto& [label, confidence] : *r.etiquettes) {
                // A label listed with zero confidence does not count as met in that clip.
                if (confidence > 0.0) ++counts[label];
            }
        }
    }
    std::vector<std::pair<std::string, int>> ranked(counts.begin(), counts.end());
    // The map hands the labels over in name order and the stable sort keeps that order among equal
    // counts. With a:2, b:3, c:2 and a size of 2, the ranking is b, a, c; c is cut, and the result
    // is a, b.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (ranked.size() > taille) ranked.resize(taille);
    std::vector<std::string> vocabulary;
    for (const auto& [label, count] : ranked) vocabulary.push_back(label);
    std::sort(vocabulary.begin(), vocabulary.end());
    return vocabulary;
}

Exemples exemples(const MariageTrie& mariage, const std::vector<std::string>& vocabulaire) {
    std::vector<const derush::LigneAnalyse*> rows;
    const auto vectors = apprentissage::decrire(descriptions(mariage, &rows), vocabulaire);
    Exemples ex;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Drone clips are dropped only here, after `decrire` has seen them, so they still take
        // part in the description of the wedding. Index i runs over the visible rows, not over the
        // examples kept.
        if (rows[i]->drone.value_or(false)) continue;
        auto cls = classe_du_chemin(mariage.racine, rows[i]->path);
        if (!cls) continue;
        ex.vecteurs.push_back(vectors[i]);
        ex.classes.push_back(*cls);
    }
    return ex;
}

apprentissage::Modele entrainer(const std::vector<MariageTrie>& mariages, size_t taille_vocabulaire,
                                const ReglagesRegression& reglages) {
    // The vocabulary is shared by all the weddings and sets the width of each vector, so it must
    // be settled before any example is built.
    const auto vocabulary = choisir_vocabulaire(mariages, taille_vocabulaire);
    Exemples all;
    for (const auto& m : mariages) {
        Exemples ex = exemples(m, vocabulary);
        all.vecteurs.insert(all.vecteurs.end(), ex.vecteurs.begin(), ex.vecteurs.end());
        all.classes.insert(all.classes.end(), ex.classes.begin(), ex.classes.end());
    }
    if (all.vecteurs.empty()) {
        throw std::runtime_error("Aucun clip étiqueté : aucun dossier de ces mariages ne correspond à une séquence.");
    }
    // Keeps only the sequences that have an example, in the order of `SEQUENCES`; the position in
    // this list is the number the regression learns. If the sequences are A, B, C and only C and A
    // occur, the list is A, C and C gets number 1.
    std::vector<std::string> classes;
    for (const auto& s : apprentissage::SEQUENCES()) {
        if (std::find(all.classes.begin(), all.classes.end(), s) != all.classes.end()) classes.push_back(s);
    }
    const size_t d = apprentissage::taille_description(vocabulary.size());
    Eigen::MatrixXd x(static_cast<Eigen::Index>(all.vecteurs.size()), static_cast<Eigen::Index>(d));
    std::vector<int> y;
    for (size_t i = 0; i < all.vecteurs.size(); ++i) {
        for (size_t j = 0; j < d; ++j)
            x(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = all.vecteurs[i][j];
        // The search cannot fail: `classe_du_chemin` returns only names from `SEQUENCES`, and
        // those that occur were put in `classes` above.
        y.push_back(static_cast<int>(std::find(classes.begin(), classes.end(), all.classes[i]) - classes.begin()));
    }
    const Regression r = ajuster(x, y, static_cast<int>(classes.size()), reglages);

    apprentissage::Modele m;
    m.classes = classes;
    m.vocabulaire = vocabulary;
    m.moyennes.assign(r.moyennes.data(), r.moyennes.data() + r.moyennes.size());
    m.ecarts.assign(r.ecarts.data(), r.ecarts.data() + r.ecarts.size());
    // Copied through (k, j) rather than from the raw buffer, so the result does not depend on how
    // the matrix is stored.
    for (Eigen::Index k = 0; k < r.poids.rows(); ++k) {
        std::vector<double> row(static_cast<size_t>(r.poids.cols()));
        for (Eigen::Index j = 0; j < r.poids.cols(); ++j) row[static_cast<size_t>(j)] = r.poids(k, j);
        m.poids.push_back(row);
    }
    m.biais.assign(r.biais.data(), r.biais.data() + r.biais.size());
    return m;
}

double exactitude(const apprentissage::Modele& modele, const std::vector<MariageTrie>& mariages) {
    int right = 0, total = 0;
    for (const auto& m : mariages) {
        std::vector<const derush::LigneAnalyse*> rows;
        // Predicts on every visible row, drone clips included, so that prediction i belongs to row
        // i. The filters below then mirror those of `exemples`, and the score covers the same kind
        // of clip as the training.
        const auto predicted = modele.predire(descriptions(m, &rows));
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->drone.value_or(false)) continue;
            auto cls = classe_du_chemin(m.racine, rows[i]->path);
            if (!cls) continue;
            ++total;
            right += predicted[i] == *cls;
        }
    }
    // Three right out of four gives 0.75. A result of 0.0 can also mean that no clip had a class.
    return total ? static_cast<double>(right) / total : 0.0;
}

}  // namespace vireline::outils
