/*
 * Checks that a sorted folder can be shown again from what the sort left on disk. The report is
 * written from rows and read back as rows, first as plain text with texte_rapport and
 * lignes_du_rapport, then on disk through write_report and lire_dossier_trie, which also follows
 * the undo file to find where a clip is now. A last test covers the poster images that
 * analyser_clip leaves under XDG_DATA_HOME; its fixture points that variable at a temporary folder
 * and puts the old value back.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "derush/affiche.h"
#include "derush/analyse_clip.h"
#include "derush/csv.h"
#include "derush/dossier_trie.h"
#include "derush/rapport.h"
#include "derush/scan.h"
#include "ostravel/beat/shot_quality.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::derush {
namespace {

namespace fs = std::filesystem;
namespace beat = ostravel::beat;
using test::TempDir;

// Category and composite are set by hand and need not agree. The fixed measures have few decimals,
// so they survive being written as text and can be compared exactly when read back.
LigneAnalyse ligne(const fs::path& path, const std::string& category, double composite) {
    LigneAnalyse r;
    r.path = path.string();
    r.duration = 2.5;
    r.category = category;
    r.composite = composite;
    r.sharpness = 0.812;
    r.motion = 0.1;
    r.brightness = 0.95;
    return r;
}

std::string undo_text(const std::vector<std::pair<fs::path, fs::path>>& moves) {
    std::string text = csv::enregistrement({"destination", "origine"}, ',');
    for (const auto& [d, o] : moves) text += csv::enregistrement({d.string(), o.string()}, ',');
    return text;
}

TEST(DossierTrie, TheReportReadsBackAsItsRows) {
    const fs::path root = "/r/Voyage";
    // The name holds the semicolon that separates the report's fields, so it comes back whole only
    // if it is quoted; its folder travels in a column of its own.
    auto a = ligne(root / "Jour 1" / "Église; nuit, 2.MP4", beat::BIN_BEST, 0.712);
    a.sequence = "01 - Arrivée";
    a.broll = true;
    a.camera = "Sony";
    auto b = ligne(root / "C0002.MP4", beat::BIN_ERROR, 0.0);
    b.error = "ffmpeg n'a pas pu analyser";
    const auto rows = lignes_du_rapport(texte_rapport(root, {a, b}), root);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].path, a.path);
    EXPECT_EQ(rows[0].category, beat::BIN_BEST);
    EXPECT_DOUBLE_EQ(rows[0].composite, 0.712);
    EXPECT_DOUBLE_EQ(rows[0].sharpness, 0.812);
    EXPECT_DOUBLE_EQ(rows[0].duration, 2.5);
    EXPECT_EQ(rows[0].sequence, "01 - Arrivée");
    EXPECT_EQ(rows[0].broll, true);
    EXPECT_EQ(rows[0].camera, "Sony");
    EXPECT_EQ(rows[1].path, b.path);
    EXPECT_EQ(rows[1].error, b.error);
    EXPECT_FALSE(rows[1].broll.has_value());
}

// Names and texts a spreadsheet would run are written inert; reading the report back gives
// the clip's own name (the card must find the file) and the reason it was set aside.
TEST(DossierTrie, InertCellsReadBackAsTheirText) {
    const fs::path root = "/r/Soirée";
    auto a = ligne(root / "-prise 1.MP4", beat::BIN_REJECT, 0.1);
    a.camera = "=Cam";
    a.motif_rejet = "trop sombre";
    // This name starts with an apostrophe of its own, which must not be taken for a mark added by
    // the writing. The first row has the lower composite, 0.1 against 0.4, and still comes first:
    // the report text keeps the order it is given.
    auto b = ligne(root / "@" / "'=déjà marqué.MP4", beat::BIN_CALM, 0.4);
    const auto rows = lignes_du_rapport(texte_rapport(root, {a, b}), root);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].path, a.path);
    EXPECT_EQ(rows[0].camera, "=Cam");
    EXPECT_EQ(rows[0].motif_rejet, "trop sombre");
    EXPECT_EQ(rows[1].path, b.path);
    EXPECT_FALSE(rows[1].motif_rejet.has_value());
}

TEST(DossierTrie, RowsLeadingOutOfTheFolderAndForeignFilesAreNotTrusted) {
    const fs::path root = "/r/Voyage";
    std::string text = texte_rapport(root, {ligne(root / "ok.MP4", beat::BIN_CALM, 0.4)});
    // Joined to /r/Voyage, these give /etc/passwd, /etc/x.MP4 (an absolute folder replaces the
    // root), /r/x.MP4, /r itself, and a folder with no file name.
    const std::vector<std::pair<std::string, std::string>> hostiles = {
        {"passwd", "../../etc"}, {"x.MP4", "/etc"}, {"../x.MP4", ""}, {"..", ""}, {"", "a"}};
    for (const auto& [fichier, dossier] : hostiles) {
        // A full set of fields, so that a row is dropped for its path and not for its length.
        std::vector<std::string> champs(ENTETE_RAPPORT().size(), "");
        champs[0] = fichier;
        champs[1] = dossier;
        text += csv::enregistrement(champs, ';');
    }
    const auto rows = lignes_du_rapport(text, root);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, (root / "ok.MP4").string());
    // A bad row is dropped alone, but a wrong or absent header refuses the whole text.
    EXPECT_THROW(lignes_du_rapport("a;b\r\n1;2\r\n", root), std::runtime_error);
    EXPECT_THROW(lignes_du_rapport("", root), std::runtime_error);
}

TEST(DossierTrie, ClipsAreFoundWhereTheSortPutThem) {
    TempDir dir("vireline_dossier_trie_");
    const fs::path root = dir.path();
    const auto moved = ligne(root / "C0001.MP4", beat::BIN_BEST, 0.8);
    const auto stayed = ligne(root / "C0002.MP4", beat::BIN_CALM, 0.4);
    const auto outside = ligne(root / "C0003.MP4", beat::BIN_CALM, 0.4);
    write_report(root, {moved, stayed, outside});
    test::write_file(root / "Meilleurs plans" / "C0001.MP4", "x");
    test::write_file(root / "C0002.MP4", "x");
    test::write_file(root / "C0003.MP4", "x");
    TempDir ailleurs("vireline_ailleurs_");
    test::write_file(ailleurs / "C0003.MP4", "x");
    // One move in place, one whose clip is gone since, one that points outside the folder.
    test::write_file(root / UNDO_NAME, undo_text({{root / "Meilleurs plans" / "C0001.MP4", root / "C0001.MP4"},
                                                  {root / "Plans calmes" / "C0002.MP4", root / "C0002.MP4"},
                                                  {ailleurs / "C0003.MP4", root / "C0003.MP4"}}));
    DossierTrie trie = lire_dossier_trie(root);
    EXPECT_EQ(trie.rapport, root / REPORT_NAME);
    EXPECT_EQ(trie.annulation, root / UNDO_NAME);
    ASSERT_EQ(trie.lignes.size(), 3u);
    EXPECT_EQ(trie.lignes[0].path, (root / "Meilleurs plans" / "C0001.MP4").string());
    // C0002 is missing at its recorded destination, so its path in the report stands. C0003 does
    // exist at its destination, but that lies outside the root and is not followed.
    EXPECT_EQ(trie.lignes[1].path, (root / "C0002.MP4").string());
    EXPECT_EQ(trie.lignes[2].path, (root / "C0003.MP4").string());

    // Once every move is undone the folder is no longer sorted, though the undo file stays.
    fs::rename(root / "Meilleurs plans" / "C0001.MP4", root / "C0001.MP4");
    trie = lire_dossier_trie(root);
    // The record for C0003 still points to an existing file, yet it does not count as a move left
    // to undo.
    EXPECT_FALSE(trie.annulation.has_value());
    EXPECT_EQ(trie.lignes[0].path, (root / "C0001.MP4").string());
    // A folder never analysed has nothing to show.
    TempDir vide("vireline_vide_");
    trie = lire_dossier_trie(vide.path());
    EXPECT_FALSE(trie.rapport || trie.annulation);
    EXPECT_TRUE(trie.lignes.empty());
}

// The poster cache under a support folder of the test's own.
class Affiches : public ::testing::Test {
protected:
    void SetUp() override {
        const char* avant = std::getenv("XDG_DATA_HOME");
        // Copied to a string, because the pointer from getenv may no longer be valid after setenv.
        if (avant) avant_ = avant;
        ::setenv("XDG_DATA_HOME", support_.path().c_str(), 1);
    }
    // A variable that was not set is removed, not left empty, so later tests in the process see
    // what was there before.
    void TearDown() override {
        if (avant_) {
            ::setenv("XDG_DATA_HOME", avant_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    TempDir support_{"vireline_support_"};
    TempDir dir_{"vireline_affiches_"};
    std::optional<std::string> avant_;
};

TEST_F(Affiches, TheScoringLeavesOnePosterPerClipKeyedByItsFile) {
    const fs::path clip = test::copy_to(test::sharp_moving_clip(2.0), dir_ / "Église.mp4");
    // Scored without a poster first: this shows that the poster comes from the second scoring, and
    // gives measures to compare it with.
    const LigneAnalyse sans = analyser_clip(clip.string(), Saisie::une_passe, Affiche::aucune);
    EXPECT_FALSE(affiche_data_url(clip).has_value());
    const LigneAnalyse avec = analyser_clip(clip.string());
    // The same measures: the poster rides on the scoring's decode.
    EXPECT_EQ(ligne_en_json(avec), ligne_en_json(sans));
    const auto poster = chemin_affiche(clip);
    ASSERT_TRUE(poster && fs::exists(*poster));
    EXPECT_TRUE(poster->string().starts_with(support_.path().string()));
    const cv::Mat image = cv::imread(poster->string());
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.cols, 320);
    EXPECT_EQ(image.rows, 240);
    ASSERT_TRUE(affiche_data_url(clip).has_value());
    EXPECT_TRUE(affiche_data_url(clip)->starts_with("data:image/jpeg;base64,/9j/"));

    // Moved by the sort: the same poster. Changed on disk: a new key, no poster yet.
    fs::create_directories(dir_ / "Meilleurs plans");
    fs::rename(clip, dir_ / "Meilleurs plans" / "Église.mp4");
    // The rename changes the path but not the file's modification time, so the key cannot hold the
    // path.
    EXPECT_EQ(chemin_affiche(dir_ / "Meilleurs plans" / "Église.mp4"), poster);
    // Only the time moves, by 5 seconds; the bytes are the same. That is enough for a new key.
    fs::last_write_time(dir_ / "Meilleurs plans" / "Église.mp4",
                        fs::last_write_time(dir_ / "Meilleurs plans" / "Église.mp4") + std::chrono::seconds(5));
    EXPECT_NE(chemin_affiche(dir_ / "Meilleurs plans" / "Église.mp4"), poster);
    EXPECT_FALSE(affiche_data_url(dir_ / "Meilleurs plans" / "Église.mp4").has_value());
    // Unreadable or missing clips have none and break nothing.
    test::write_file(dir_ / "vide.mp4", "");
    EXPECT_EQ(analyser_clip((dir_ / "vide.mp4").string()).category, beat::BIN_ERROR);
    EXPECT_FALSE(affiche_data_url(dir_ / "vide.mp4").has_value());
    EXPECT_FALSE(chemin_affiche(dir_ / "absent.mp4").has_value());
}

}  // namespace
}  // namespace vireline::derush
