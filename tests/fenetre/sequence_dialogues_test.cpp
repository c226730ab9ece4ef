/*
 * Runs the dialogue sequence from the choice of a folder to the sorting of its clips, against
 * scripted dialogues instead of real ones. A test puts the folder to be picked in chemins and the
 * answers to the questions in reponses, calls run_dialogues, then reads the exit code, the journal
 * and vus, the ordered record of the dialogues shown. The first tests stop before the analysis;
 * two others analyse generated clips and end by revealing the undo file or the report. The last
 * one checks the summary text alone, on hand-made rows.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "app/sequence_dialogues.h"
#include "derush/scan.h"
#include "support/dialogues_scriptes.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// At 0.6 s each, even 25 copies last only 15 s in total, which is why the summary of the large
// test reads "(0 min)".
fs::path tiny_clip() {
    return test::generated_media("fenetre_tiny.mp4",
                                 {"-f", "lavfi", "-i", "testsrc2=size=96x54:rate=25", "-t", "0.6", "-c:v", "libx264",
                                  "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

TEST(DialogSequence, CancelAtTheFolderEndsQuietly) {
    test::DialoguesScriptes d;
    std::ostringstream journal;
    // With no folder scripted the picker returns nothing. That counts as a choice of the user, so
    // the code is 0 and only the journal mentions it.
    EXPECT_EQ(run_dialogues(d, {.journal = &journal}), 0);
    EXPECT_EQ(journal.str(), "Annulé au choix du dossier.\n");
    EXPECT_EQ(d.textes("choose_folder"), std::vector<std::string>{"Choisis le dossier de rushs à dérusher"});
    EXPECT_TRUE(d.textes("alert").empty());
}

TEST(DialogSequence, BrokenPickerIsReportedByAnAlert) {
    test::DialoguesScriptes d;
    // Unlike a cancelled picker, a failing one gives code 1, and its own message is appended to
    // the alert.
    d.selecteur_en_panne = "osascript a échoué.";
    std::ostringstream journal;
    EXPECT_EQ(run_dialogues(d, {.journal = &journal}), 1);
    EXPECT_EQ(d.textes("alert"),
              std::vector<std::string>{"Impossible d'ouvrir le sélecteur de dossier.\n\nosascript a échoué."});
}

TEST(DialogSequence, FolderWithoutVideos) {
    TempDir dir;
    test::write_file(dir / "notes.txt", "x");
    test::DialoguesScriptes d;
    d.chemins = {dir.path()};
    std::ostringstream journal;
    EXPECT_EQ(run_dialogues(d, {.journal = &journal}), 1);
    EXPECT_EQ(d.textes("alert"), std::vector<std::string>{"Aucun fichier vidéo trouvé dans :\n" + dir.path().string()});
}

TEST(DialogSequence, AnythingButAnalyserStopsBeforeTheAnalysis) {
    TempDir dir;
    test::copy_to(tiny_clip(), dir / "a.mp4");
    // Pressing "Annuler" and closing the question without an answer must behave alike.
    for (std::optional<std::string> answer : {std::optional<std::string>("Annuler"), std::optional<std::string>()}) {
        test::DialoguesScriptes d;
        d.chemins = {dir.path()};
        d.reponses = {answer};
        std::ostringstream journal;
        EXPECT_EQ(run_dialogues(d, {.journal = &journal}), 0);
        ASSERT_EQ(d.textes("ask").size(), 1u);
        EXPECT_EQ(d.textes("ask")[0],
                  "1 clip(s) à analyser dans :\n" + dir.path().filename().string() +
                      "\n\nL'analyse lit chaque clip de bout en bout : compte quelques minutes pour une carte pleine. "
                      "Rien n'est déplacé à ce stade.");
        // Entry 0 of vus is the folder picker, so entry 1 is the question.
        EXPECT_EQ(d.vus[1].boutons, (std::vector<std::string>{"Annuler", "Analyser"}));
        EXPECT_TRUE(d.textes("notify").empty());
        EXPECT_FALSE(fs::exists(dir / derush::REPORT_NAME));
    }
}

// 25 clips: progress notified after clips 10, 20 and 25; the user sorts by quality.
TEST(DialogSequence, TwentyFiveClipsNotifiedAtTenTwentyAndTheEndThenSortedByQuality) {
    TempDir dir;
    std::vector<fs::path> clips;
    for (int i = 1; i <= 25; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "C%04d.MP4", i);
        clips.push_back(test::copy_to(tiny_clip(), dir / name));
    }
    test::DialoguesScriptes d;
    d.chemins = {dir.path()};
    // The answers are used in order: the first starts the analysis, the second accepts the sorting
    // offered after the summary.
    d.reponses = {"Analyser", "Trier les fichiers"};
    std::ostringstream journal;
    ASSERT_EQ(run_dialogues(d, {.workers = 2, .journal = &journal}), 0) << journal.str();

    const auto notes = d.textes("notify");
    ASSERT_EQ(notes.size(), 5u) << journal.str();
    EXPECT_EQ(notes[0], "Analyse de 25 clips…");
    // The time left depends on the machine, so only the start and the end of these two notes are
    // compared. At 25/25 nothing is left, and the text can be checked whole.
    EXPECT_EQ(notes[1].rfind("10/25 clips — reste ~", 0), 0u) << notes[1];
    EXPECT_EQ(notes[2].rfind("20/25 clips — reste ~", 0), 0u) << notes[2];
    EXPECT_EQ(notes[3], "25/25 clips — reste ~0 min");
    EXPECT_EQ(notes[4], "Analyse terminée.");
    for (size_t i = 1; i <= 2; ++i) EXPECT_TRUE(notes[i].ends_with(" min")) << notes[i];

    const auto asks = d.textes("ask");
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[1].rfind("Dérush terminé.\n\n", 0), 0u) << asks[1];
    EXPECT_NE(asks[1].find("TOTAL : 25 clips (0 min)\n\nNotes : de "), std::string::npos) << asks[1];
    EXPECT_TRUE(
        asks[1].ends_with("\n\nTrier réellement les fichiers ? Chaque clip ira dans un sous-dossier portant "
                          "sa catégorie, et un fichier d'annulation sera créé à côté."))
        << asks[1];
    EXPECT_EQ(d.vus.back().fonction, "reveal");
    EXPECT_EQ(d.vus.back().texte, (dir / derush::UNDO_NAME).string());
    EXPECT_EQ(d.textes("alert"), std::vector<std::string>{"Fichiers triés.\n\nPour tout remettre en place, garde ce "
                                                          "fichier :\nOstravel_derush_undo.csv"});
    // Every clip now lies in a quality folder of the root, none stays where it was.
    int sorted = 0;
    // The original must be gone and its name found one level down. A lost clip would lower the
    // count below 25, and one copied into two folders would raise it.
    for (const auto& clip : clips) {
        EXPECT_FALSE(fs::exists(clip)) << clip;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.is_directory() && fs::exists(entry.path() / clip.filename())) ++sorted;
        }
    }
    EXPECT_EQ(sorted, 25);
}

TEST(DialogSequence, SeeTheReportRevealsIt) {
    TempDir dir;
    test::copy_to(tiny_clip(), dir / "a.mp4");
    test::DialoguesScriptes d;
    d.chemins = {dir.path()};
    // Declining the sorting is still a success: the code is 0 and the report is revealed instead
    // of an undo file.
    d.reponses = {"Analyser", std::nullopt};  // the summary dialog is cancelled
    std::ostringstream journal;
    EXPECT_EQ(run_dialogues(d, {.workers = 1, .journal = &journal}), 0);
    EXPECT_EQ(d.vus.back().fonction, "reveal");
    EXPECT_EQ(d.vus.back().texte, (dir / derush::REPORT_NAME).string());
    EXPECT_TRUE(fs::exists(dir / "a.mp4")) << "nothing moved";
}

TEST(DialogSequence, SummaryText) {
    std::vector<derush::LigneAnalyse> rows(5);
    const char* categories[] = {"Meilleurs plans", "Plans calmes", "Plans calmes", "Non analyses",
                                "Reject - Flou ou exposition"};
    // The 0.0 belongs to the clip that was not analysed and must stay out of the notes, or the
    // lowest would read 0.00. The four others sort to 0.1, 0.4, 0.5, 0.8, and the median is the
    // upper of the two middle values, 0.50, not their mean.
    const double composites[] = {0.8, 0.5, 0.4, 0.0, 0.1};
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].category = categories[i];
        rows[i].composite = composites[i];
        // 90 s is 1.5 min and prints as 2; two such clips give 3. The total comes from the
        // durations, 450 s or 7.5 min printed as 8, not from adding the rounded lines, which would
        // give 9.
        rows[i].duration = 90.0;
    }
    EXPECT_EQ(texte_resume_dialogues(rows),
              "Meilleurs plans : 1 clips (2 min)\n"
              "Plans calmes : 2 clips (3 min)\n"
              "Reject - Flou ou exposition : 1 clips (2 min)\n"
              "Non analyses : 1 clips (2 min)\n"
              "TOTAL : 5 clips (8 min)\n\n"
              "Notes : de 0.10 à 0.80, médiane 0.50");
    // With no analysed clip left there is no score to describe, so the line of notes disappears.
    rows = {rows[3]};
    EXPECT_EQ(texte_resume_dialogues(rows), "Non analyses : 1 clips (2 min)\nTOTAL : 1 clips (2 min)");
}

}  // namespace
}  // namespace vireline::app
