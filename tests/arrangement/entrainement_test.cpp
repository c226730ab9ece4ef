// The trainer of the wedding model (tools/): its regression, its labels, its synthetic
// weddings, the executable's round trip through sorted folders, and the shipped model.
#include <gtest/gtest.h>

#include <random>

#include "entrainement.h"
#include "mariages_synthetiques.h"
#include "ostravel/fondation/ffmpeg.h"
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
        x(i, 2) = 5.0;                                   // constant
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
        {root / "03 - Mairie" / "C0001.MP4", "Mairie"},
        {root / "03 - Mairie" / "CAM 2" / "C0001.MP4", "Mairie"},
        {root / "Photos de groupe" / "C0001.MP4", "Cocktail"},
        {root / "PREPA MARIÉE" / "C0001.MP4", "Préparation"},
        {root / "10 - DRONE" / "DJI_0001.MP4", std::nullopt},  // drones are not a model class
        {root / "RUSH - CAM 2" / "C0001.MP4", std::nullopt},
        {root / "C0001.MP4", std::nullopt},
        {"/ailleurs/03 - Mairie/C0001.MP4", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(classe_du_chemin(root, c.clip), c.expected) << c.clip;
}

TEST(TrainingData, SyntheticWeddingsAreReproducibleAndVaried) {
    auto a = mariages_synthetiques(3, 11, "/s");
    auto b = mariages_synthetiques(3, 11, "/s");
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(a[1].lignes.size(), b[1].lignes.size());
    EXPECT_EQ(derush::to_json(a[1].lignes[5]), derush::to_json(b[1].lignes[5]));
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
    auto trained = ostravel::fondation::run({trainer.string(), "--sortie", model.string(), "--vocabulaire", "12", "--iterations",
                                  "80", "--controle", "0", (dir / "mariages" / "Mariage 001").string(),
                                  (dir / "mariages" / "Mariage 002").string(),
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
            const bool ceremony = *cls == "Mairie" || *cls == "Église" || *cls == "Cérémonie laïque" || *cls == "Discours";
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

}  // namespace
}  // namespace vireline::outils
