// The trainer of the wedding model (tools/): its regression, its labels, its synthetic
// weddings, the executable's round trip through sorted folders, and the shipped model.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <random>

#include "entrainement.h"
#include "mariages_synthetiques.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/projets/catalogue.h"
#include "ostravel/vision/etiquettes_coco.h"
#include "regression_logistique.h"
#include "support/temp_dir.h"

namespace vireline::outils {
namespace {

namespace fs = std::filesystem;
using ostravel::apprentissage::Modele;

TEST(Regression, SeparatesThreeClassesAndKeepsConstantFeatures) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.3);
    const int n = 300;
    Eigen::MatrixXd x(n, 3);
    std::vector<int> y;
    const double centres[3][2] = {{0, 0}, {3, 0}, {0, 3}};
    for (int i = 0; i < n; ++i) {
        const int k = i % 3;
        x(i, 0) = centres[k][0] + noise(rng);
        x(i, 1) = 100.0 + centres[k][1] + noise(rng);  // far from 0: standardisation matters
        x(i, 2) = 5.0;                                 // constant
        y.push_back(k);
    }
    Regression r = ajuster(x, y, 3, {1e-3, 300, 0.05});
    EXPECT_EQ(r.ecarts(2), 1.0);
    EXPECT_NEAR(r.moyennes(1), 101.0, 0.1);
    const auto predicted = classes_predites(r, x);
    int right = 0;
    for (int i = 0; i < n; ++i) right += predicted[static_cast<size_t>(i)] == y[static_cast<size_t>(i)];
    EXPECT_GE(right, n * 98 / 100);
    EXPECT_THROW(ajuster(Eigen::MatrixXd(0, 3), {}, 3), std::invalid_argument);
}

TEST(TrainingData, ClassFromTheFolderBelowTheRoot) {
    const fs::path root = "/mariages/Julie";
    struct Case {
        fs::path clip;
        std::optional<std::string> expected;
    } cases[] = {
        {root / "03 - Mairie" / "C0001.MP4", "Mairie"},        {root / "03 - Mairie" / "CAM 2" / "C0001.MP4", "Mairie"},
        {root / "Photos de groupe" / "C0001.MP4", "Cocktail"}, {root / "PREPA MARIÉE" / "C0001.MP4", "Préparation"},
        {root / "10 - DRONE" / "DJI_0001.MP4", std::nullopt},  // drones are not a model class
        {root / "RUSH - CAM 2" / "C0001.MP4", std::nullopt},   {root / "C0001.MP4", std::nullopt},
        {"/ailleurs/03 - Mairie/C0001.MP4", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(classe_du_chemin(root, c.clip), c.expected) << c.clip;
}

TEST(TrainingData, SyntheticWeddingsAreReproducibleAndVaried) {
    auto a = mariages_synthetiques(3, 11, "/s");
    auto b = mariages_synthetiques(3, 11, "/s");
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(a[1].lignes.size(), b[1].lignes.size());
    EXPECT_EQ(derush::ligne_en_json(a[1].lignes[5]), derush::ligne_en_json(b[1].lignes[5]));
    EXPECT_NE(a[0].lignes.size(), 0u);
    std::set<std::string> classes;
    for (const auto& m : a) {
        for (const auto& r : m.lignes) {
            if (auto c = classe_du_chemin(m.racine, r.path)) classes.insert(*c);
        }
    }
    EXPECT_GE(classes.size(), 7u);
}

TEST(Trainer, RoundTripThroughSortedFolders) {
    test::TempDir dir;
    const fs::path trainer = VIRELINE_ENTRAINEUR;
    auto written = ostravel::fondation::run({trainer.string(), "--ecrire-synthetiques", (dir / "mariages").string(),
                                             "--synthetiques", "3", "--graine", "5"});
    ASSERT_EQ(written.returncode, 0) << written.stderr_text;
    for (const char* name : {"Mariage 001", "Mariage 002", "Mariage 003"}) {
        EXPECT_TRUE(fs::is_regular_file(dir / "mariages" / name / FICHIER_ANALYSE)) << name;
    }
    const fs::path model = dir / "modele.json";
    auto trained = ostravel::fondation::run(
        {trainer.string(), "--sortie", model.string(), "--vocabulaire", "12", "--iterations", "80", "--controle", "0",
         (dir / "mariages" / "Mariage 001").string(), (dir / "mariages" / "Mariage 002").string(),
         (dir / "mariages" / "Mariage 003").string()});
    ASSERT_EQ(trained.returncode, 0) << trained.stderr_text;
    const Modele m = Modele::charger(model);
    EXPECT_EQ(m.vocabulaire.size(), 12u);
    EXPECT_EQ(m.moyennes.size(), 28u + 2 * 12);
    EXPECT_GE(exactitude(m, {lire_mariage_trie(dir / "mariages" / "Mariage 001")}), 0.8);

    // A folder without its analysis is refused with a clear message.
    auto missing = ostravel::fondation::run({trainer.string(), "--sortie", model.string(), (dir / "vide").string()});
    EXPECT_EQ(missing.returncode, 1);
    EXPECT_NE(missing.stderr_text.find("Analyse introuvable"), std::string::npos) << missing.stderr_text;
}

TEST(ShippedModel, HoldsOnWeddingsItNeverSaw) {
    const Modele& m = ostravel::apprentissage::modele_mariage();
    auto weddings = mariages_synthetiques(6, 987654, "/controle");
    EXPECT_GE(exactitude(m, weddings), 0.9);
}

TEST(ShippedModel, SecondCameraEightDaysOffAndAStrayClip) {
    const Modele& m = ostravel::apprentissage::modele_mariage();
    std::vector<MariageTrie> weddings = mariages_synthetiques(8, 31, "/mariages");
    const double before = exactitude(m, weddings);
    // In every wedding a second body filmed a third of the ceremonies and speeches with its
    // clock eight days ahead, and one party clip carries the next evening's date.
    for (auto& wedding : weddings) {
        int k = 0;
        bool stray = false;
        for (auto& r : wedding.lignes) {
            const auto cls = classe_du_chemin(wedding.racine, r.path);
            if (!cls || r.drone.value_or(false)) continue;
            const bool ceremony =
                *cls == "Mairie" || *cls == "Église" || *cls == "Cérémonie laïque" || *cls == "Discours";
            if (ceremony && k++ % 3 == 0) {
                r.camera = "BODY2";
                *r.date += 8 * 86400.0;
            } else if (*cls == "Soirée" && !stray) {
                *r.date += 20 * 3600.0;
                stray = true;
            }
        }
    }
    // The second body's clips are placed in its own day, and the stray clip does not stretch
    // the main camera's: most clips keep their phase (a single clock for all gives about 0.87).
    EXPECT_GE(before, 0.95);
    EXPECT_GE(exactitude(m, weddings), 0.9);
}

// The rows as the Linux image reader would have read them: only the labels its object table can
// give survive.
void garder_etiquettes_linux(std::vector<MariageTrie>& mariages) {
    const auto& possibles = ostravel::vision::etiquettes_possibles();
    for (auto& mariage : mariages) {
        for (auto& r : mariage.lignes) {
            if (r.etiquettes) std::erase_if(*r.etiquettes, [&](const auto& e) { return !possibles.contains(e.first); });
        }
    }
}

// Per class: clips put in their class / labelled ground clips.
std::map<std::string, std::pair<int, int>> par_classe(const Modele& modele, const std::vector<MariageTrie>& mariages) {
    std::map<std::string, std::pair<int, int>> compte;
    for (const auto& m : mariages) {
        std::vector<const derush::LigneAnalyse*> rows;
        const auto predicted = modele.predire(descriptions(m, &rows));
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto cls = classe_du_chemin(m.racine, rows[i]->path);
            if (!cls || rows[i]->drone.value_or(false)) continue;
            compte[*cls].first += predicted[i] == *cls;
            ++compte[*cls].second;
        }
    }
    return compte;
}

TEST(ShippedModel, OnTheLabelsTheLinuxReaderGives) {
    const Modele& m = ostravel::apprentissage::modele_mariage();
    std::vector<std::string> lues;
    for (const auto& e : m.vocabulaire) {
        if (ostravel::vision::etiquettes_possibles().contains(e)) lues.push_back(e);
    }
    // Persons, crowds, glasses, tableware, tables, food, furniture and ties: no church, altar,
    // dress, dance floor or sky.
    EXPECT_EQ(lues, (std::vector<std::string>{"adult", "crowd", "drinking_glass", "food", "furniture", "people", "suit",
                                              "table", "tableware"}));

    auto weddings = mariages_synthetiques(12, 987654, "/controle");
    const double with_every_label = exactitude(m, weddings);
    garder_etiquettes_linux(weddings);
    const double linux_labels = exactitude(m, weddings);

    // The same priors, trained on what Linux sees: time of day, neighbours, persons and lengths
    // carry most of the phases.
    auto training = mariages_synthetiques(40, 20240601, "/entrainement");
    garder_etiquettes_linux(training);
    const Modele linux_model = entrainer(training, 36);
    const double retrained = exactitude(linux_model, weddings);
    std::cout << "[ figures  ] shipped model, every label: " << with_every_label << "; Linux labels: " << linux_labels
              << "; retrained on Linux labels: " << retrained << std::endl;
    const auto shipped = par_classe(m, weddings);
    const auto linux_trained = par_classe(linux_model, weddings);
    for (const auto& [classe, c] : shipped) {
        std::cout << "[ figures  ]   " << classe << ": shipped " << c.first << "/" << c.second << ", retrained "
                  << linux_trained.at(classe).first << std::endl;
    }
    // The ceremonies are told apart by what they show (church, altar, candles against grass,
    // chairs, flower arrangements): none of it is seen on Linux.
    EXPECT_LT(shipped.at("Cérémonie laïque").first, shipped.at("Cérémonie laïque").second / 2);
    // The shoot-type detection's wedding signals that the Linux reader can give.
    std::vector<std::string> signaux;
    for (const auto& s : ostravel::projets::MARIAGE().signaux) {
        if (ostravel::vision::etiquettes_possibles().contains(s)) signaux.push_back(s);
    }
    EXPECT_EQ(signaux, std::vector<std::string>{"cake"});

    EXPECT_GE(with_every_label, 0.95);
    EXPECT_LT(linux_labels, with_every_label - 0.02);  // the missing labels cost the shipped model
    EXPECT_GE(linux_labels, 0.5);
    EXPECT_GT(retrained, linux_labels);
}

}  // namespace
}  // namespace vireline::outils
