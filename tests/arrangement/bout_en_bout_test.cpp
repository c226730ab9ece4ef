// A whole wedding: synthetic analysis rows for real small files, arranged with the shipped
// model, moved into the sorted layout through the command line's last steps, undone, sorted
// twice, and arranged again as a trip.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "clips_test_support.h"
#include "derush/annulation.h"
#include "derush/arrangement.h"
#include "derush/csv.h"
#include "derush/ligne_commande.h"
#include "derush/rangement_sequences.h"
#include "derush/scan.h"
#include "ostravel/beat/shot_quality.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::derush {
namespace {

namespace fs = std::filesystem;
using ostravel::projets::test::local;
using Labels = std::map<std::string, double>;

// The rows of day() fill this struct by position, so a field added or moved here shifts the values
// of each row. A field with a default has to stay last, as drone does, for the shorter rows to
// keep compiling.
struct Phase {
    const char* name;  // file name prefix
    // Local start of the first clip of the phase; the following ones come 150 s apart. Six clips
    // from 13:00 thus end with one at 13:12:30.
    int hour, minute;
    int count;
    Labels labels;
    int persons;
    // Seconds, given to each clip of the phase. It goes into the analysis row alone and has no
    // link with the length of the file on disk.
    double duration;
    int second_camera;  // how many of the clips the second body filmed
    bool drone = false;
};

// The day, phase by phase, as Vision and the metadata would describe it.
const std::vector<Phase>& day() {
    // clang-format off
    static const std::vector<Phase> phases = {
        {"prepa_h", 9, 30, 5, {{"suit", 0.7}, {"interior_room", 0.6}, {"people", 0.7}}, 2, 12, 0},
        {"prepa_f", 10, 30, 7, {{"wedding_dress", 0.7}, {"cosmetic_tool", 0.5}, {"interior_room", 0.6}, {"people", 0.7}}, 2, 15, 0},
        {"mairie", 13, 0, 6, {{"building", 0.5}, {"crowd", 0.5}, {"people", 0.8}, {"ceremony", 0.4}}, 8, 30, 3},
        {"eglise", 14, 30, 6, {{"church", 0.7}, {"altar", 0.5}, {"crowd", 0.5}, {"people", 0.8}}, 12, 40, 2},
        {"cocktail_a", 16, 30, 4, {{"drinking_glass", 0.5}, {"drink", 0.4}, {"outdoor", 0.6}, {"people", 0.8}}, 4, 15, 0},
        {"groupe", 16, 45, 4, {{"outdoor", 0.7}, {"grass", 0.5}, {"crowd", 0.6}, {"people", 0.8}}, 15, 20, 0},
        {"cocktail_b", 17, 0, 4, {{"drinking_glass", 0.5}, {"food", 0.4}, {"outdoor", 0.6}, {"people", 0.8}}, 4, 15, 0},
        {"couple", 18, 45, 5, {{"outdoor", 0.8}, {"tree", 0.5}, {"wedding_dress", 0.6}, {"suit", 0.5}, {"people", 0.7}}, 2, 12, 0},
        {"decor", 18, 50, 2, {{"outdoor", 0.8}, {"tree", 0.6}, {"sunset_sunrise", 0.5}}, 0, 12, 0},
        {"discours", 21, 0, 4, {{"microphone", 0.5}, {"table", 0.6}, {"tableware", 0.5}, {"people", 0.8}}, 6, 200, 2},
        {"soiree", 22, 30, 7, {{"dancing", 0.7}, {"nightclub", 0.5}, {"spotlight", 0.5}, {"crowd", 0.6}, {"people", 0.8}}, 8, 20, 0},
        {"dji", 15, 0, 3, {{"outdoor", 0.8}, {"blue_sky", 0.6}}, 0, 30, 0, true},
    };
    // clang-format on
    return phases;
}

// Local midnight of the shooting day. Hours are added to it as plain seconds, so the date has to
// be one without a clock change, or the phases would drift from the hours written in day().
const double DAY_START = local(2024, 6, 15, 0);

// Each test gets its own temporary wedding: real files on disk and, in step with them, the rows an
// analysis would have produced. The tests change rows_ in place through the arrangement, then read
// the results back through row().
class WeddingEndToEnd : public ::testing::Test {
protected:
    // Builds 57 clips from day(), 3 unreadable clips and 3 photos. Photos get no row, so rows_
    // ends with 60 entries for 63 files.
    void SetUp() override {
        root_ = dir_.path() / "Mariage Julie & Marc";
        // Three frames (0.3 s at 10 images per second) are enough, because durations, labels and
        // dates come from the rows. A small file keeps the many copies cheap.
        const fs::path clip = test::generated_media(
            "tiny_wedding.mp4", {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10", "-t", "0.3", "-c:v", "libx264",
                                 "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
        const fs::path photo =
            test::generated_media("tiny_photo.jpg", {"-f", "lavfi", "-i", "color=c=red:s=32x32", "-frames:v", "1"});
        // The counter runs on across phases and cards, so no two clips of the day share a number:
        // C0001 to C0054 for the two bodies, then DJI_0055 to DJI_0057. The tests quote these
        // names, so a change to a count in day() shifts the ones after it.
        int number = 1;
        for (const auto& p : day()) {
            for (int k = 0; k < p.count; ++k) {
                // The first clips of a phase go to the second body. With 3 for the town hall,
                // C0013 to C0015 are on CARTE_B and C0016 to C0018 on CARTE_A.
                const bool second = k < p.second_camera;
                const std::string name =
                    p.drone ? fmt::format("DJI_{:04d}.MP4", number) : fmt::format("C{:04d}.MP4", number);
                // Both bodies write the same names into their own card folders.
                const fs::path path = root_ / (p.drone ? "DRONE" : second ? "CARTE_B" : "CARTE_A") / name;
                add_file(clip, path);
                LigneAnalyse r;
                r.path = path.string();
                r.category = ostravel::beat::BIN_CALM;
                r.composite = 0.5;
                r.duration = p.duration;
                // For the fourth town hall clip, k is 3: 13 * 3600 + 0 + 450 s after midnight, so
                // 13:07:30.
                r.date = DAY_START + p.hour * 3600.0 + p.minute * 60.0 + k * 150.0;
                r.etiquettes = p.labels;
                r.personnes = p.persons;
                r.silhouettes = p.persons > 0;
                r.camera = p.drone ? "DJI" : second ? "GH5" : "S5II";
                r.drone = p.drone;
                r.face_camera = false;
                rows_.push_back(r);
                ++number;
            }
        }
        // Unreadable clips: two whose shooting time is known, one without any.
        for (const char* name : {"CASSE_1.MP4", "CASSE_2.MP4", "CASSE_3.MP4"}) {
            add_file(clip, root_ / "CARTE_A" / name);
            // The file is a copy of the same playable clip; it counts as unreadable through its
            // category and error alone. Date and labels stay unset, which leaves the shooting time
            // lookup as the one source for placing it.
            LigneAnalyse r;
            r.path = (root_ / "CARTE_A" / name).string();
            r.category = ostravel::beat::BIN_ERROR;
            r.error = "moov atom not found";
            rows_.push_back(r);
        }
        // 13:06:40, between the third and fourth town hall clips (13:05 and 13:07:30). The next
        // one is 22:33:20, between the second and third clips of the party.
        shooting_times_[(root_ / "CARTE_A" / "CASSE_1.MP4").string()] = DAY_START + 13 * 3600.0 + 400;
        shooting_times_[(root_ / "CARTE_A" / "CASSE_2.MP4").string()] = DAY_START + 22 * 3600.0 + 2000;
        // Two photos share a name across the cards and collide once gathered in "Photos". The
        // third is already there and must not count as moved.
        add_file(photo, root_ / "CARTE_A" / "IMG_0001.JPG");
        add_file(photo, root_ / "CARTE_B" / "IMG_0001.JPG");
        add_file(photo, root_ / "Photos" / "IMG_0002.JPG");
    }

    // A copy of a generated fixture made unique by its name, so that a swap would show.
    void add_file(const fs::path& fixture, const fs::path& path) {
        test::copy_to(fixture, path);
        // The path is appended after the media data. The fingerprint has to be taken after this
        // write, or it would describe the shared fixture and be the same for all copies.
        std::ofstream(path, std::ios::app | std::ios::binary) << path.string();
        fingerprints_[path.string()] = test::file_fingerprint(path);
    }

    // Hands the arrangement a shooting time lookup backed by shooting_times_. A path missing from
    // the map gives no time, as for CASSE_3.MP4.
    OptionsRangement options() const {
        OptionsRangement o;
        // The lambda keeps a pointer to the fixture, so the options must not outlive the test that
        // asked for them.
        o.heure = [this](const fs::path& p) -> std::optional<double> {
            auto it = shooting_times_.find(p.string());
            if (it == shooting_times_.end()) return std::nullopt;
            return it->second;
        };
        return o;
    }

    // Returns a reference into rows_, so a call made after an arrangement sees the folders it
    // wrote. A missing row throws, which ends the test with the name instead of reading past the
    // end.
    const LigneAnalyse& row(const std::string& card, const std::string& name) const {
        for (const auto& r : rows_) {
            if (r.path == (root_ / card / name).string()) return r;
        }
        throw std::runtime_error("no row " + name);
    }

    // Directory iteration has no set order, so the names are sorted by bytes. The capital "À"
    // starts with a byte above the ASCII range, which puts "À classer" after "Photos".
    std::vector<std::string> top_folders() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root_)) {
            if (e.is_directory()) names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Rows as an analysis of the sorted folder would give them: same clips, new places.
    std::vector<LigneAnalyse> rows_after_move(const fs::path& undo_file) const {
        std::map<std::string, std::string> moved;
        // Column 0 of the undo file is the destination and column 1 the origin, hence the swapped
        // indexes. The loop starts at 1 to skip the header.
        auto recs = csv::lire(test::read_file(undo_file), ',');
        for (size_t i = 1; i < recs.size(); ++i) moved[recs[i][1]] = recs[i][0];
        std::vector<LigneAnalyse> rows = rows_;
        for (auto& r : rows) {
            // Photos are in the undo file too, but no row carries their path, so their entries go
            // unused here. A clip that did not move keeps its path.
            if (moved.count(r.path)) r.path = moved[r.path];
        }
        return rows;
    }

    // Declared first, so it is destroyed last, after the members that hold paths into it.
    test::TempDir dir_;
    fs::path root_;
    std::vector<LigneAnalyse> rows_;
    // Keyed by the full path as text, the same form options() looks up.
    std::map<std::string, double> shooting_times_;
    // Original path to content fingerprint, photos included; the undo check walks this map.
    std::map<std::string, std::string> fingerprints_;
};

TEST_F(WeddingEndToEnd, ArrangedMovedUndoneAndSortedTwice) {
    ASSERT_EQ(rows_.size(), 60u);
    // No type is forced, so the wedding has to be recognised from the labels. The call writes
    // folder, sequence and camera folder into rows_ itself.
    auto type = ranger_contenu(rows_, std::nullopt, options());
    ASSERT_TRUE(type);
    EXPECT_EQ(type->cle, "mariage");

    // The rules that do not depend on the model's weights.
    EXPECT_EQ(*row("CARTE_A", "C0001.MP4").dossier, "01 - Préparation homme");
    EXPECT_EQ(*row("CARTE_A", "C0006.MP4").dossier, "02 - Préparation femme");
    // The sequence is the bare name, while the folder carries its number ("09 - Drone").
    EXPECT_EQ(row("DRONE", "DJI_0055.MP4").sequence, "Drone");
    EXPECT_FALSE(row("DRONE", "DJI_0055.MP4").dossier_camera);
    EXPECT_EQ(*row("CARTE_A", "CASSE_3.MP4").dossier, "À classer");
    EXPECT_TRUE(*row("CARTE_A", "CASSE_1.MP4").illisible);
    EXPECT_FALSE(row("CARTE_A", "CASSE_1.MP4").dossier_camera);

    std::set<std::string> folders;
    // The dereference needs a folder on each row, unreadable ones included; a row left without one
    // would be undefined behaviour, not a test failure.
    for (const auto& r : rows_) folders.insert(*r.dossier);
    // Numbers run over the sequences present, without gaps, and the speeches take the last one
    // although they were filmed at 21:00, before the party of 22:30.
    const std::vector<std::string> expected = {"01 - Préparation homme",
                                               "02 - Préparation femme",
                                               "03 - Mairie",
                                               "04 - Église",
                                               "05 - Cocktail",
                                               "06 - Photos de groupe",
                                               "07 - Séance couple",
                                               "08 - Soirée",
                                               "09 - Drone",
                                               "10 - Discours",
                                               "À classer"};
    EXPECT_EQ(std::vector<std::string>(folders.begin(), folders.end()), expected);
    // The clips of the day in their phase, as the day was written (the model and the rules):
    // a learned model may hesitate on a clip at the border of two phases, not more.
    const std::map<std::string, std::string> phase_folder = {{"prepa_h", "01 - Préparation homme"},
                                                             {"prepa_f", "02 - Préparation femme"},
                                                             {"mairie", "03 - Mairie"},
                                                             {"eglise", "04 - Église"},
                                                             {"cocktail_a", "05 - Cocktail"},
                                                             {"groupe", "06 - Photos de groupe"},
                                                             {"cocktail_b", "05 - Cocktail"},
                                                             {"couple", "07 - Séance couple"},
                                                             {"decor", "07 - Séance couple"},
                                                             {"discours", "10 - Discours"},
                                                             {"soiree", "08 - Soirée"},
                                                             {"dji", "09 - Drone"}};
    // i walks rows_ in step with day(), which holds because SetUp pushed them in that order. It
    // ends at 57, before the three unreadable rows.
    size_t i = 0, right = 0;
    for (const auto& p : day()) {
        for (int k = 0; k < p.count; ++k, ++i) {
            if (*rows_[i].dossier == phase_folder.at(p.name)) {
                ++right;
            } else {
                std::cout << "  hors de sa phase : " << rows_[i].path << " → " << *rows_[i].dossier << std::endl;
            }
        }
    }
    // At least 55 of the 57 clips.
    EXPECT_GE(right, i - 2);
    // Rules that do not depend on the weights: the speeches (microphone, 200 s), the drones.
    for (size_t k = 0; k < i; ++k) {
        const std::string name = fs::path(rows_[k].path).filename().string();
        // Comparing text works because the numbers have a fixed width. Drone names start with "D"
        // and fall above the upper bound.
        if (name >= "C0044.MP4" && name <= "C0047.MP4") EXPECT_EQ(*rows_[k].dossier, "10 - Discours") << name;
    }

    std::ostringstream out;
    ChoixTri choix;
    // Asks for the real move. The trip test leaves it unset and finds its clip still on the card.
    choix.apply = true;
    choix.rangement = options();
    // The command line's last steps arrange again (same answer), report, summarise and move.
    conclure_tri(root_, rows_, choix, out);
    const std::string text = out.str();
    EXPECT_NE(text.find(" Tournage reconnu : Mariage"), std::string::npos) << text;
    // 60 clips plus the two IMG_0001.JPG; IMG_0002.JPG was in "Photos" from the start.
    EXPECT_NE(text.find("62 fichier(s) rangé(s) par séquence, dont 2 photo(s) dans « Photos »."), std::string::npos)
        << text;
    EXPECT_TRUE(fs::exists(root_ / REPORT_NAME));

    std::vector<std::string> on_disk = top_folders();
    EXPECT_EQ(on_disk, (std::vector<std::string>{"01 - Préparation homme", "02 - Préparation femme", "03 - Mairie",
                                                 "04 - Église", "05 - Cocktail", "06 - Photos de groupe",
                                                 "07 - Séance couple", "08 - Soirée", "09 - Drone", "10 - Discours",
                                                 // the emptied card folders stay
                                                 "CARTE_A", "CARTE_B", "DRONE", "Photos", "À classer"}));
    // Two bodies on the town hall, the church and the speeches: one folder each, the main
    // camera first; the second body's C0013.MP4 keeps its name in its own folder.
    for (const char* seq : {"03 - Mairie", "04 - Église", "10 - Discours"}) {
        // The town hall is split 3 and 3 and the speeches 2 and 2, while over the day the S5II has
        // 47 clips and the GH5 has 7.
        EXPECT_TRUE(fs::is_directory(root_ / seq / "Caméra 1 - S5II")) << seq;
        EXPECT_TRUE(fs::is_directory(root_ / seq / "Caméra 2 - GH5")) << seq;
    }
    EXPECT_TRUE(fs::is_regular_file(root_ / "03 - Mairie" / "Caméra 2 - GH5" / "C0013.MP4"));
    // C0042 is the first "decor" clip: no person counted and no person label, so it goes to B-roll
    // inside the couple's folder.
    EXPECT_TRUE(fs::is_regular_file(root_ / "07 - Séance couple" / "B-roll" / "C0042.MP4"));
    EXPECT_TRUE(fs::is_regular_file(root_ / "09 - Drone" / "DJI_0055.MP4"));
    EXPECT_TRUE(fs::is_regular_file(root_ / "À classer" / "CASSE_3.MP4"));
    EXPECT_TRUE(fs::is_regular_file(root_ / "Photos" / "IMG_0001.JPG"));
    EXPECT_TRUE(fs::is_regular_file(root_ / "Photos" / "IMG_0001 (2).JPG"));
    EXPECT_TRUE(fs::is_regular_file(root_ / "Photos" / "IMG_0002.JPG"));
    // No clip left on the cards.
    EXPECT_TRUE(find_video_files_recursive(root_ / "CARTE_A").empty());

    // Sorted again: nothing moves and the undo file still leads back to the cards.
    const fs::path undo_file = root_ / UNDO_NAME;
    // Read before the second sort, to compare the file with itself afterwards.
    const std::string undo_text = test::read_file(undo_file);
    std::vector<LigneAnalyse> again = rows_after_move(undo_file);
    std::ostringstream second;
    conclure_tri(root_, again, choix, second);
    // The leading line break matters: without it, the text would also match the end of a count
    // such as "60 fichier(s)".
    EXPECT_NE(second.str().find("\n0 fichier(s) rangé(s) par séquence.\n"), std::string::npos) << second.str();
    EXPECT_EQ(test::read_file(undo_file), undo_text);
    EXPECT_EQ(top_folders(), on_disk);

    std::ostringstream undo_out;
    // 62 files come back, but the loop below checks 63 paths, since the photo that stayed must be
    // intact as well. As each content ends with its own path, two files swapped on the way back
    // would fail.
    EXPECT_EQ(undo(undo_file, undo_out).remis, 62);
    for (const auto& [path, fingerprint] : fingerprints_) {
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_EQ(test::file_fingerprint(path), fingerprint) << path;
    }
}

TEST_F(WeddingEndToEnd, ForcedTripGivesDayFolders) {
    std::ostringstream out;
    ChoixTri choix;
    // Replaces detection, which finds a wedding in these same rows.
    choix.type = "voyage";
    choix.rangement = options();
    conclure_tri(root_, rows_, choix, out);
    EXPECT_NE(out.str().find(" Tournage reconnu : Voyage / séjour"), std::string::npos);
    std::set<std::string> days;
    for (const auto& r : rows_) {
        const std::string& d = *r.dossier;
        // CASSE_3.MP4 has no shooting time, so it belongs to no day.
        if (d == "À classer") continue;
        // rfind from position 0 tests for a prefix. The last clip is at 22:45, so the whole shoot
        // fits in one day.
        EXPECT_EQ(d.rfind("Jour 1 - 15.06/", 0), 0u) << d;
        days.insert(d.substr(0, d.find('/')));
    }
    EXPECT_EQ(days.size(), 1u);
    // The drone shots go into the "Drone" folder of their moment.
    const std::string& drone = *row("DRONE", "DJI_0055.MP4").dossier;
    // "/Drone" is 6 characters long.
    EXPECT_EQ(drone.substr(drone.size() - 6), "/Drone");
    EXPECT_EQ(*row("CARTE_A", "C0001.MP4").dossier, "Jour 1 - 15.06/01 - Arrivée");
    // The report names the places where the clips were, nothing moved.
    EXPECT_TRUE(fs::exists(root_ / REPORT_NAME));
    EXPECT_TRUE(fs::exists(root_ / "CARTE_A" / "C0001.MP4"));
}

// Sorting by quality takes precedence even when a type is given: no recognised shoot is announced,
// no notice says that the sequences are unavailable, and the first row is left without a folder.
TEST_F(WeddingEndToEnd, ByQualityIgnoresTheType) {
    std::ostringstream out;
    ChoixTri choix;
    choix.qualite = true;
    choix.type = "mariage";
    conclure_tri(root_, rows_, choix, out);
    EXPECT_EQ(out.str().find("Tournage reconnu"), std::string::npos);
    EXPECT_EQ(out.str().find("rangement par séquence indisponible"), std::string::npos);
    EXPECT_FALSE(rows_[0].dossier);
}

}  // namespace
}  // namespace vireline::derush
