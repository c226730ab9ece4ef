#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "derush/arrangement.h"
#include "derush/rangement_sequences.h"
#include "ostravel/apprentissage/modele.h"
#include "ostravel/beat/shot_quality.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::derush {
namespace {

namespace fs = std::filesystem;

// A row the sorter would give for a clip whose content was read.
LigneAnalyse content_row(const std::string& path, std::map<std::string, double> labels, int persons = 2,
                         const std::string& camera = "", double duration = 10.0) {
    LigneAnalyse r;
    r.path = path;
    r.category = ostravel::beat::BIN_CALM;
    r.duration = duration;
    r.etiquettes = std::move(labels);
    r.personnes = persons;
    r.silhouettes = persons > 0;
    r.camera = camera;
    r.drone = false;
    r.date = 1.7e9;
    return r;
}

LigneAnalyse unreadable_row(const std::string& path, std::optional<double> date = std::nullopt) {
    LigneAnalyse r;
    r.path = path;
    r.category = ostravel::beat::BIN_ERROR;
    r.error = "illisible";
    r.date = date;
    return r;
}

const std::map<std::string, double> BAR = {{"bar", 0.6}};
const std::map<std::string, double> DANSE = {{"dancing", 0.6}};

OptionsRangement no_time() {
    OptionsRangement o;
    o.heure = [](const fs::path&) { return std::optional<double>(); };
    return o;
}

const LigneAnalyse& find(const std::vector<LigneAnalyse>& rows, const std::string& path) {
    for (const auto& r : rows) {
        if (r.path == path) return r;
    }
    throw std::runtime_error("no row " + path);
}

TEST(Arrangement, WithoutContentNothingChanges) {
    std::vector<LigneAnalyse> rows = {unreadable_row("/r/a.mp4"), unreadable_row("/r/b.mp4")};
    rows[0].sequence = "ancien";
    EXPECT_FALSE(contenu_disponible(rows));
    EXPECT_FALSE(ranger_contenu(rows, std::string("mariage")).has_value());
    EXPECT_EQ(rows[0].sequence, "ancien");
    EXPECT_FALSE(rows[1].date.has_value());
}

TEST(Arrangement, AFailingModelLeavesThePreviousArrangement) {
    std::vector<LigneAnalyse> rows = {content_row("/r/a.mp4", BAR), unreadable_row("/r/b.mp4")};
    ranger_contenu(rows, std::string("soiree"), no_time());
    ostravel::apprentissage::Modele broken;  // no class, no weights
    OptionsRangement o = no_time();
    o.modele = &broken;
    EXPECT_THROW(ranger_contenu(rows, std::string("mariage"), o), std::exception);
    EXPECT_EQ(*rows[0].dossier, "01 - Bar");
    EXPECT_EQ(*rows[1].dossier, "À classer");
}

TEST(Arrangement, FaceToCameraAtLengthGoesToTheSpeeches) {
    struct Case {
        double duration;
        bool face;
        const char* expected_folder;
    } cases[] = {{119.0, true, "01 - Bar"}, {120.0, true, "Discours"}, {300.0, false, "01 - Bar"}};
    for (const auto& c : cases) {
        std::vector<LigneAnalyse> rows = {content_row("/r/a.mp4", BAR, 0, "", c.duration)};
        rows[0].face_camera = c.face;
        auto type = ranger_contenu(rows, std::string("soiree"), no_time());
        ASSERT_TRUE(type);
        EXPECT_EQ(*rows[0].dossier, c.expected_folder) << c.duration;
        // A person talking is never B-roll, even with no person seen.
        if (std::string(c.expected_folder) == "Discours") EXPECT_FALSE(*rows[0].broll);
    }
    // Corporate: the speaking sequence is "Interviews", numbered last.
    std::vector<LigneAnalyse> rows = {content_row("/r/a.mp4", {{"food", 0.9}}, 2, "", 130.0),
                                      content_row("/r/b.mp4", {{"food", 0.9}}, 2)};
    rows[0].face_camera = true;
    ranger_contenu(rows, std::string("entreprise"), no_time());
    EXPECT_EQ(*rows[0].dossier, "02 - Interviews");
    EXPECT_EQ(*rows[1].dossier, "01 - Cocktail et repas");
}

TEST(Arrangement, CameraFoldersRankedOverTheWholeShoot) {
    std::vector<LigneAnalyse> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(content_row("/r/b" + std::to_string(i), BAR, 2, "B"));
    for (int i = 0; i < 30; ++i) rows.push_back(content_row("/r/a" + std::to_string(i), BAR, 2, "A"));
    rows.push_back(content_row("/r/b_only", DANSE, 2, "B"));
    rows.push_back(content_row("/r/drone", BAR, 0, "DJI"));
    rows.back().drone = true;
    rows.push_back(unreadable_row("/r/cassé.mp4", 1.7e9));
    ranger_contenu(rows, std::string("soiree"), no_time());

    EXPECT_EQ(find(rows, "/r/a3").dossier_camera, "Caméra 1 - A");
    EXPECT_EQ(find(rows, "/r/b3").dossier_camera, "Caméra 2 - B");
    EXPECT_EQ(*find(rows, "/r/b_only").dossier, "02 - Piste de danse");
    EXPECT_FALSE(find(rows, "/r/b_only").dossier_camera);
    EXPECT_FALSE(find(rows, "/r/drone").dossier_camera);
    EXPECT_EQ(*find(rows, "/r/drone").dossier, "03 - Drone");
    const auto& broken = find(rows, "/r/cassé.mp4");
    EXPECT_TRUE(broken.illisible.value_or(false));
    EXPECT_FALSE(broken.dossier_camera);
    EXPECT_FALSE(*broken.broll);  // placed by its time, never B-roll
}

TEST(Arrangement, UnnamedCameraGetsAPlainFolder) {
    std::vector<LigneAnalyse> rows = {content_row("/r/x1", BAR, 2, ""), content_row("/r/x2", BAR, 2, ""),
                                      content_row("/r/y1", BAR, 2, "GH5")};
    ranger_contenu(rows, std::string("soiree"), no_time());
    EXPECT_EQ(find(rows, "/r/x1").dossier_camera, "Caméra 1");
    EXPECT_EQ(find(rows, "/r/y1").dossier_camera, "Caméra 2 - GH5");
}

TEST(Arrangement, SubjectTypesHaveNoCameraFolders) {
    std::vector<LigneAnalyse> rows = {content_row("/r/x1", {{"crowd", 0.9}}, 2, "A"),
                                      content_row("/r/y1", {{"crowd", 0.9}}, 2, "B")};
    ranger_contenu(rows, std::string("soiree"), no_time());
    EXPECT_EQ(*rows[0].dossier, "01 - Piste de danse");
    EXPECT_EQ(rows[0].dossier_camera, "Caméra 1 - A");
    // The window's change of type recomputes every key.
    for (const char* key : {"generique", "court_metrage"}) {
        ranger_contenu(rows, std::string(key), no_time());
        EXPECT_FALSE(rows[0].dossier_camera) << key;
        EXPECT_EQ(*rows[0].dossier, "01 - Foule");
    }
}

TEST(Arrangement, UnreadableClipsPlacedByTheirShootingTime) {
    std::vector<LigneAnalyse> rows = {content_row("/r/ok.mp4", BAR), unreadable_row("/r/daté.mp4"),
                                      unreadable_row("/r/perdu.mp4")};
    OptionsRangement o;
    int asked = 0;
    o.heure = [&](const fs::path& p) -> std::optional<double> {
        ++asked;
        if (p.filename() == "daté.mp4") return 1.7e9 + 30;
        return std::nullopt;
    };
    ranger_contenu(rows, std::string("soiree"), o);
    EXPECT_EQ(*find(rows, "/r/daté.mp4").date, 1.7e9 + 30);
    EXPECT_TRUE(*find(rows, "/r/daté.mp4").illisible);
    EXPECT_EQ(*find(rows, "/r/perdu.mp4").dossier, "À classer");
    EXPECT_FALSE(find(rows, "/r/perdu.mp4").illisible);
    EXPECT_EQ(asked, 2);
    // A second call reuses the time found.
    ranger_contenu(rows, std::string("voyage"), o);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(*find(rows, "/r/daté.mp4").date, 1.7e9 + 30);
}

TEST(ShootingTime, MetadataThenFileTime) {
    test::TempDir dir;
    test::write_file(dir / "clip.mp4", "x");
    fs::last_write_time(dir / "clip.mp4", fs::file_time_type::clock::now() - std::chrono::hours(48));
    const auto file_time = heure_de_tournage(dir / "clip.mp4", {});
    ASSERT_TRUE(file_time);
    EXPECT_NEAR(*file_time, static_cast<double>(std::time(nullptr)) - 48 * 3600.0, 5.0);

    auto fixed = [](double v) { return [v](const fs::path&) { return std::optional<double>(v); }; };
    EXPECT_EQ(heure_de_tournage(dir / "clip.mp4", fixed(1.5e9)), 1.5e9);
    EXPECT_EQ(heure_de_tournage(dir / "clip.mp4", fixed(0.0)), file_time);  // a zero date says nothing
    auto failing = [](const fs::path&) -> std::optional<double> { throw std::runtime_error("ffprobe absent"); };
    EXPECT_EQ(heure_de_tournage(dir / "clip.mp4", failing), file_time);
    EXPECT_FALSE(heure_de_tournage(dir / "absent.mp4", {}));
    // The real reader: a file without tags gives its file time; a camera's creation time wins.
    EXPECT_EQ(heure_de_tournage(dir / "clip.mp4"), file_time);
    const fs::path tagged = test::generated_media(
        "tagged.mp4", {"-f", "lavfi", "-i", "color=c=blue:s=32x32:r=5", "-t", "0.4", "-metadata",
                       "creation_time=2024-06-15T14:03:12Z", "-c:v", "libx264", "-preset", "ultrafast"});
    EXPECT_EQ(heure_de_tournage(tagged), 1718460192.0);
}

TEST(FolderNames, MadeSafe) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"01 - Mairie", "01 - Mairie"},
                 {"  Jour/Nuit ", "Jour-Nuit"},
                 {"   ", "Sans nom"},
                 {"", "Sans nom"},
                 {"..", "Sans nom"},
                 {"../..", "..-.."}};
    for (const auto& c : cases) EXPECT_EQ(nom_de_dossier(c.in), c.out) << c.in;
}

TEST(SequenceSummary, Layout) {
    std::vector<LigneAnalyse> rows = {content_row("/r/a", BAR), content_row("/r/b", BAR, 0),
                                      content_row("/r/c", DANSE)};
    auto type = ranger_contenu(rows, std::string("soiree"), no_time());
    std::ostringstream out;
    resume_sequences(rows, *type, out);
    const std::string rule(62, '=');
    // Names left-aligned on 32 characters (accents count once), counts on 4.
    EXPECT_EQ(out.str(), "\n" + rule + "\n Tournage reconnu : Soirée / boîte de nuit\n" + rule + "\n" + "  01 - Bar" +
                             std::string(32 - 8, ' ') + "    2 clips   dont 1 en B-roll\n" + "  02 - Piste de danse" +
                             std::string(32 - 19, ' ') + "    1 clips\n");
}

}  // namespace
}  // namespace vireline::derush
