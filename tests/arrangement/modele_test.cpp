#include <gtest/gtest.h>

#include <cmath>

#include "ostravel/apprentissage/canonique.h"
#include "ostravel/apprentissage/description.h"
#include "ostravel/apprentissage/modele.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::apprentissage {
namespace {

using test::TempDir;
using test::write_file;

constexpr double H = 3600.0;
constexpr double DAY = 1.7e9;  // any day

Description at(std::optional<double> date, const std::string& camera = "A", bool dji = false) {
    Description d;
    d.date = date;
    d.camera = camera;
    d.dji = dji;
    return d;
}

TEST(ShootingDay, LargestBlockWinsOverAStrayClip) {
    // A wedding 10:00 → 23:00 and one clip of the next evening: the day is not stretched.
    std::vector<double> dates;
    for (int h = 10; h <= 23; ++h) dates.push_back(DAY + h * H);
    dates.push_back(DAY + (24 + 20) * H);
    Journee j = journee(dates);
    EXPECT_DOUBLE_EQ(j.debut, DAY + 10 * H);
    EXPECT_DOUBLE_EQ(j.fin, DAY + 23 * H);

    // The gap must exceed 4 h to split; on equal sizes the earliest block wins.
    Journee exact = journee({DAY, DAY + 4 * H});
    EXPECT_DOUBLE_EQ(exact.fin, DAY + 4 * H);
    Journee tie = journee({DAY + 20 * H, DAY + 20 * H + 1, DAY, DAY + 1});
    EXPECT_DOUBLE_EQ(tie.debut, DAY);
    EXPECT_DOUBLE_EQ(tie.fin, DAY + 1);
    Journee none = journee({});
    EXPECT_DOUBLE_EQ(none.debut, 0.0);
    EXPECT_DOUBLE_EQ(none.fin, 1.0);
}

TEST(CameraClocks, SecondCameraEightDaysOffUsesItsOwnDay) {
    std::vector<Description> clips;
    for (int h = 10; h <= 20; h += 2) clips.push_back(at(DAY + h * H, "A"));
    const double off = 8 * 24 * H;
    clips.push_back(at(DAY + off + 14 * H, "B"));
    clips.push_back(at(DAY + off + 18 * H, "B"));
    clips.push_back(at(std::nullopt, "C"));          // no dated clip: reference day
    clips.push_back(at(DAY + 15 * H, "DJI", true));  // drone of an unknown camera: reference day

    Horloges h = horloges({clips.begin(), clips.begin() + 9}, "A");
    EXPECT_DOUBLE_EQ(h.reference.debut, DAY + 10 * H);
    EXPECT_DOUBLE_EQ(h.cameras.at("B").debut, DAY + off + 14 * H);
    EXPECT_DOUBLE_EQ(h.cameras.at("C").debut, h.reference.debut);

    auto t = temps_relatifs(clips);
    EXPECT_DOUBLE_EQ(t[0], 0.0);
    EXPECT_DOUBLE_EQ(t[5], 1.0);
    // B placed in its own day, not crushed to 0 or 1.
    EXPECT_DOUBLE_EQ(t[6], 0.0);
    EXPECT_DOUBLE_EQ(t[7], 1.0);
    EXPECT_DOUBLE_EQ(t[8], 0.0);
    EXPECT_NEAR(t[9], 0.5, 1e-12);
}

TEST(CameraClocks, SecondBodyWithinTheDayKeepsTheCommonDay) {
    std::vector<Description> clips;
    for (int h = 10; h <= 20; h += 2) clips.push_back(at(DAY + h * H, "A"));
    clips.push_back(at(DAY + 19 * H, "B"));  // a second body on the speeches only
    clips.push_back(at(DAY + 20 * H, "B"));
    auto t = temps_relatifs(clips);
    EXPECT_NEAR(t[6], 0.9, 1e-12);
    EXPECT_NEAR(t[7], 1.0, 1e-12);
}

TEST(Description, LayoutOfTheVector) {
    const std::vector<std::string> vocabulary = {"bride", "suit"};
    Description no_date = at(std::nullopt);
    no_date.personnes = 4;
    no_date.duree = 3600;
    no_date.etiquettes = {{"suit", 0.7}, {"other", 0.9}};
    Description later = at(DAY + 10 * H);
    later.personnes = 7;
    later.duree = 7200;
    later.vide = true;
    Description second_cam = at(DAY + 14 * H, "B");  // its day crosses the main camera's
    second_cam.duree = 90;
    Description last = at(DAY + 14 * H);
    auto v = decrire({no_date, later, second_cam, last}, vocabulary);
    ASSERT_EQ(v.size(), 4u);
    ASSERT_EQ(v[0].size(), taille_description(2));

    // No date: t = 0, first slice.
    EXPECT_EQ(v[0][0], 0.0);
    EXPECT_EQ(v[0][2], 1.0);
    EXPECT_EQ(v[0][14 + 3], 1.0);     // 3 to 4 persons
    EXPECT_DOUBLE_EQ(v[0][20], 1.0);  // 3600 s gives exactly 1
    EXPECT_EQ(v[0][21], 1.0);
    EXPECT_EQ(v[0][23], 0.0);
    EXPECT_DOUBLE_EQ(v[0][24], 0.7);
    EXPECT_GT(v[1][20], 1.0);  // not capped
    EXPECT_EQ(v[1][14 + 4], 1.0);
    EXPECT_EQ(v[1][19], 1.0);
    // The second camera's clips are flagged; the main camera's are not.
    EXPECT_EQ(v[2][22], 1.0);
    EXPECT_EQ(v[1][22], 0.0);
    EXPECT_EQ(v[2][21], 1.0);      // 90 s
    EXPECT_EQ(v[2][1], 1.0);       // t = 1, t² = 1
    EXPECT_EQ(v[2][2 + 11], 1.0);  // last slice
}

TEST(Description, NeighboursInTimeOrder) {
    // Ten clips; clip k has k persons capped at 5+, dates in reverse input order.
    std::vector<Description> clips;
    for (int k = 0; k < 10; ++k) {
        Description d = at(DAY + (10 - k) * 60.0);
        d.etiquettes = {{"x", k / 10.0}};
        clips.push_back(d);
    }
    auto v = decrire(clips, {"x"});
    const size_t ctx = 23 + 1;
    // Input 9 is first in time: its neighbours are inputs 8, 7, 6, 5 only.
    EXPECT_NEAR(v[9][ctx + 5], (0.8 + 0.7 + 0.6 + 0.5) / 4, 1e-12);
    // Input 5 sits in the middle: four on each side, itself excluded.
    EXPECT_NEAR(v[5][ctx + 5], (0.9 + 0.8 + 0.7 + 0.6 + 0.4 + 0.3 + 0.2 + 0.1) / 8, 1e-12);
    // Persons context: nobody anywhere → the "0 persons" slot averages 1.
    EXPECT_DOUBLE_EQ(v[5][ctx + 0], 1.0);
    // A lone clip has no neighbour: zeros.
    auto lone = decrire({at(DAY)}, {"x"});
    EXPECT_EQ(lone[0][ctx], 0.0);
}

nlohmann::json tiny_model(size_t vocabulary, size_t features) {
    nlohmann::json m;
    m["classes"] = {"Mairie", "Soirée"};
    m["vocabulaire"] = std::vector<std::string>(vocabulary, "x");
    m["moyennes"] = std::vector<double>(features, 0.0);
    m["ecarts"] = std::vector<double>(features, 1.0);
    m["poids"] = {std::vector<double>(features, 0.0), std::vector<double>(features, 0.0)};
    m["biais"] = {0.0, 0.0};
    return m;
}

TEST(ModelFile, RefusesWhatDoesNotFit) {
    TempDir dir;
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        const char* message_part;
    } cases[] = {
        {"wrong vocabulary size", [](nlohmann::json& m) { m["vocabulaire"].push_back("y"); }, "32"},
        {"zero deviation", [](nlohmann::json& m) { m["ecarts"][3] = 0.0; }, "nul"},
        {"missing key", [](nlohmann::json& m) { m.erase("biais"); }, "« biais »"},
        {"short weight row", [](nlohmann::json& m) { m["poids"][1].erase(0); }, "poids"},
        {"one bias too many", [](nlohmann::json& m) { m["biais"].push_back(1.0); }, "biais"},
    };
    for (const auto& c : cases) {
        nlohmann::json m = tiny_model(1, taille_description(1));
        c.edit(m);
        write_file(dir / "m.json", m.dump());
        try {
            Modele::charger(dir / "m.json");
            ADD_FAILURE() << c.name << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.name << ": " << e.what();
        }
    }
    write_file(dir / "bad.json", "{ pas du json");
    EXPECT_THROW(Modele::charger(dir / "bad.json"), std::runtime_error);
    EXPECT_THROW(Modele::charger(dir / "absent.json"), std::runtime_error);
    write_file(dir / "ok.json", tiny_model(1, taille_description(1)).dump());
    EXPECT_NO_THROW(Modele::charger(dir / "ok.json"));
}

TEST(ModelFile, ProbabilitiesAndTies) {
    Modele m = Modele::depuis_json(tiny_model(1, 30), "test");
    std::vector<double> v(30, 0.0);
    auto p = m.probabilites(v);
    EXPECT_DOUBLE_EQ(p[0], 0.5);
    EXPECT_EQ(m.predire({at(DAY)}), std::vector<std::string>{"Mairie"});  // first class on a tie

    // Large scores do not overflow: the highest score is subtracted first.
    m.poids[1][23] = 1000.0;
    m.ecarts[23] = 0.5;
    m.moyennes[23] = 0.2;
    v[23] = 1.0;
    p = m.probabilites(v);
    EXPECT_NEAR(p[1], 1.0, 1e-12);
    EXPECT_TRUE(std::isfinite(p[0]));
    EXPECT_THROW(m.probabilites(std::vector<double>(29, 0.0)), std::runtime_error);
}

TEST(ModelFile, ShippedModelLoadsWithTheWeddingClasses) {
    const Modele& m = modele_mariage();
    EXPECT_EQ(m.moyennes.size(), taille_description(m.vocabulaire.size()));
    for (const auto& cls : m.classes) {
        EXPECT_NE(std::find(SEQUENCES().begin(), SEQUENCES().end(), cls), SEQUENCES().end()) << cls;
    }
    EXPECT_EQ(&modele_mariage(), &m);  // loaded once
}

TEST(TrainingLabels, FolderNames) {
    const std::string nfd_prepa =
        "03 - Pre\xCC\x81paration marie\xCC\x81"
        "e";  // decomposed accents
    struct Case {
        std::string name;
        std::optional<std::string> expected;
    } cases[] = {
        {"03 - Préparation mariée", "Préparation"},
        {nfd_prepa, "Préparation"},
        {"PREPA HOMME", "Préparation"},
        {"2EME CAM MAIRIE", std::nullopt},
        {"Photos de groupe", "Cocktail"},
        {"Soirée dansante", "Soirée"},
        {"Discours + Soirée", std::nullopt},
        {"RUSH - A", std::nullopt},
        {"CAM 2 EGLISE", std::nullopt},
        {"Caméra église", "Église"},  // CAMÉRA is not the word CAM
        {"12-église", "Église"},
        {"  07 -  séance couple ", "Séance couple"},
        {"Cérémonie laïque", "Cérémonie laïque"},
        {"DISCOURS EGLISE", std::nullopt},
        {"10 - drone", "Drone"},
        {"Divers", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(canonique(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace vireline::ostravel::apprentissage
