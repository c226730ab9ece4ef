/*
 * Drives Api by operation name and JSON arguments through appeler, plus direct entry points such
 * as _preparer and _deposer. Outcomes are read from the JSON a call returns, the calls the
 * recording window kept, the journal text and the files on disk. Analysis runs in the background,
 * so a test first chooses a folder, starts analyser, waits for analyse_en_cours to turn false and
 * only then reads resultat or echec. Sorting with ranger needs the rows of such an analysis, and
 * remettre needs the undo file a sort leaves. The ApiSummary tests bypass this and feed hand-made
 * rows to _resume and _sequences.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "app/api.h"
#include "derush/scan.h"
#include "fenetre/fenetre_factice.h"
#include "support/dialogues_scriptes.h"
#include "support/media.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace vireline::app {
namespace {

namespace fs = std::filesystem;
using fenetre::FenetreFactice;
using nlohmann::json;
using namespace std::chrono_literals;
using test::TempDir;

// Synthetic ffmpeg test pattern of 0.8 s at 25 frames per second, so 20 frames of 128x72: a real
// decodable video that costs little to analyse. The ffmpeg in use must have libx264.
fs::path small_clip() {
    return test::generated_media("fenetre_api.mp4", {"-f", "lavfi", "-i", "testsrc2=size=128x72:rate=25", "-t", "0.8",
                                                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// An Api wired to a recording window, scripted dialogs and a recording opener.
struct Banc {
    // Api receives pointers to these members and a lambda that writes to ouverts, so they are
    // declared before it: they are built first and destroyed after it.
    test::DialoguesScriptes dialogues;
    FenetreFactice fenetre;
    std::ostringstream journal;
    std::vector<fs::path> ouverts;
    // The opener only notes the path, so tests compare ouverts instead of launching an
    // application. chemin_journal is a mere label here: the text goes to the string stream, and
    // the path comes back as the last argument of echec.
    Api api{OptionsApi{.dialogues = &dialogues,
                       .ouvrir = [this](const fs::path& p) { ouverts.push_back(p); },
                       .workers = 2,
                       .journal = &journal,
                       .chemin_journal = "/tmp/Vireline.log"}};
    Banc() { api.set_fenetre(&fenetre); }
    // Runs before any member is destroyed, so an analysis still going when a test leaves early is
    // stopped while the window, dialogs and journal exist.
    ~Banc() { api.arreter(); }

    // Starts the analysis and waits for its outcome callback.
    void analyser(json args = json::object()) {
        api.appeler("analyser", args);
        // Polls the running flag, not the window. Tests read the recorded calls right afterwards,
        // so Api has to deliver its outcome before the flag goes false. On a timeout the assertion
        // leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(test::wait_until([&] { return !api.analyse_en_cours(); }, 60s));
    }
};

// Three readable clips (one in a sub-folder) and one that is not a video.
struct Rushes {
    TempDir dir{"vireline_rushs_"};
    // Holds the original paths, so the sorting tests can check that every file left its place and
    // later came back to it.
    std::vector<fs::path> clips;
    Rushes() {
        clips.push_back(test::copy_to(small_clip(), dir / "C0001.MP4"));
        clips.push_back(test::copy_to(test::blurred_clip(1.0), dir / "C0002.MP4"));
        clips.push_back(test::copy_to(small_clip(), dir / "Carte B" / "B0001.MP4"));
        // Plain text under a video extension: it is counted as a clip when the folder is prepared,
        // and turns out unreadable only during analysis.
        test::write_file(dir / "C0003.MP4", "pas une vidéo");
        clips.push_back(dir / "C0003.MP4");
    }
};

TEST(ApiFolder, PreparingAFolderAFileOrNothing) {
    Rushes r;
    Banc b;
    // The count of 4 takes in the clip in the sub-folder and the text file, since preparing does
    // not judge content. With no earlier analysis on disk, resultat is null and there is nothing
    // to sort or undo.
    const json record = b.api._preparer(r.dir.path());
    EXPECT_EQ(record, (json{{"ok", true},
                            {"nom", r.dir.path().filename().string()},
                            {"chemin", r.dir.path().string()},
                            {"nb", 4},
                            {"trie", false},
                            {"rangeable", false},
                            {"analyse_en_cours", false},
                            {"resultat", nullptr}}));
    // etat gives back the record of the folder last prepared, so the page can ask for it again at
    // any time.
    EXPECT_EQ(b.api.appeler("etat", json::object()), record);
    // A file stands for its folder.
    EXPECT_EQ(b.api._preparer(r.dir / "Carte B" / "B0001.MP4")["chemin"], (r.dir / "Carte B").string());
    // Naming a file narrows the scope to its own folder: B0001.MP4 selects Carte B with its single
    // clip, not the parent with four.
    EXPECT_EQ(b.api._preparer(r.dir / "Carte B" / "B0001.MP4")["nb"], 1);
    // The message quotes only the last component of the path, « Rushs », and not the missing
    // folder above it.
    EXPECT_EQ(b.api._preparer(r.dir / "nulle part" / "Rushs"),
              (json{{"ok", false}, {"message", "« Rushs » n'est pas un dossier."}}));
}

TEST(ApiFolder, DropsCallTheFolderCallbackOnlyWithAPath) {
    Rushes r;
    Banc b;
    // An empty list and a list holding an empty path are both ignored without a failure record, so
    // the page hears nothing.
    b.api._deposer({});
    b.api._deposer({fs::path()});
    EXPECT_TRUE(b.fenetre.appels().empty());
    // Two paths dropped together make one call, and the first decides: C0001.MP4 leads to the main
    // folder, although Carte B was dropped too.
    b.api._deposer({r.dir / "C0001.MP4", r.dir / "Carte B"});
    auto calls = b.fenetre.appels("dossierChoisi");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments[0]["chemin"], r.dir.path().string());
    // A typed path in the page stands in for a drop.
    b.api.appeler("deposer", {{"chemin", (r.dir / "Carte B").string()}});
    calls = b.fenetre.appels("dossierChoisi");
    // The window keeps earlier calls, so the count is cumulative and the new call sits at index 1.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].arguments[0]["nb"], 1);
}

TEST(ApiFolder, ChoisirUsesTheWindowChooser) {
    Rushes r;
    Banc b;
    // The recording window has no folder to offer until dossier_choisi is set. A cancelled choice
    // is a null answer, distinct from a failure record with ok false.
    EXPECT_EQ(b.api.appeler("choisir", json::object()), nullptr) << "cancelled chooser";
    b.fenetre.dossier_choisi = r.dir.path();
    EXPECT_EQ(b.api.appeler("choisir", json::object())["nb"], 4);
}

TEST(ApiOperations, VersionStylesAndRejectedCalls) {
    Banc b;
    EXPECT_EQ(b.api.appeler("version", json::object()), std::string("v") + VIRELINE_VERSION + " · gratuit");
    const json styles = b.api.appeler("styles", json::object());
    // The length is only a lower bound, so styles can be added, but mariage has to stay first and
    // generique last.
    ASSERT_GE(styles.size(), 10u);
    EXPECT_EQ(styles[0], (json{{"cle", "mariage"}, {"nom", "Mariage"}}));
    EXPECT_EQ(styles.back(), (json{{"cle", "generique"}, {"nom", "Tournage (par sujet)"}}));
    // Every failure is one record: unknown operation, wrong argument, failed operation.
    const auto echec = [](const std::string& message) { return json{{"ok", false}, {"message", message}}; };
    EXPECT_EQ(b.api.appeler("supprimer_tout", json::object()), echec("Opération inconnue : « supprimer_tout »."));
    // Booleans are strict: the text "oui" is refused, not read as true.
    EXPECT_EQ(b.api.appeler("passer_analyse", {{"sans_dossier", "oui"}}),
              echec("Argument « sans_dossier » invalide : true ou false attendu."));
    EXPECT_EQ(b.api.appeler("passer_analyse", {{"dossier", true}}),
              echec("Argument inconnu pour « passer_analyse » : « dossier »."));
    // Arguments are matched by name, so a positional array is refused even when its one value
    // would have the right type.
    EXPECT_EQ(b.api.appeler("passer_analyse", json::array({true})),
              echec("Les arguments de « passer_analyse » doivent être un objet."));
    EXPECT_EQ(b.api.appeler("analyser", {{"style", 3}}), echec("Argument « style » invalide."));
    EXPECT_EQ(b.api.appeler("changer_type", json::object()), echec("Choisis un type de tournage."));
    // The analyser call with a numeric style was rejected before anything started, so no
    // background work is left behind.
    EXPECT_FALSE(b.api.analyse_en_cours());
    // Numbers from the page may come as text, and whole numbers stay whole.
    EXPECT_EQ(b.api.appeler("doser_lut", {{"dosage", "45"}})["ok"], false);
    // A fractional number is refused with a message instead of being rounded to 4 or 5.
    EXPECT_EQ(b.api.appeler("doser_lut", {{"dosage", 4.5}}),
              echec("Argument « dosage » invalide : un nombre entier attendu."));
    // Walking operations() covers an operation added later without editing this test. analyser
    // would start background work and choisir asks the window, so both are left out. changer_type
    // gets a key to pass the missing-type check seen above. The others must answer without
    // throwing even with no folder chosen.
    for (const auto& name : Api::operations()) {
        if (name == "analyser" || name == "choisir") continue;
        EXPECT_NO_THROW(b.api.appeler(name, name == "changer_type" ? json{{"cle", "mariage"}} : json::object()))
            << name;
    }
}

TEST(ApiAnalysis, RunsToTheSummaryThenSortsAndUndoes) {
    Rushes r;
    Banc b;
    b.api._preparer(r.dir.path());
    // ranger works from the rows of an analysis, so a folder that is merely prepared is refused.
    EXPECT_EQ(b.api.appeler("ranger", json::object()),
              (json{{"ok", false}, {"message", "Rien à ranger : lance d'abord une analyse."}}));
    b.analyser();

    const auto progress = b.fenetre.appels("progression");
    // One call per file, the unreadable one included, so the progress reaches its total of 4.
    ASSERT_EQ(progress.size(), 4u);
    for (size_t i = 0; i < progress.size(); ++i) {
        // The first argument rises 1, 2, 3, 4 in call order even with two workers, so it counts
        // reports and does not identify a file. Names can come in any order, hence the check on
        // their ending alone.
        EXPECT_EQ(progress[i].arguments[0], i + 1);
        EXPECT_EQ(progress[i].arguments[1], 4);
        EXPECT_GE(progress[i].arguments[2].get<long>(), 0);
        EXPECT_TRUE(progress[i].arguments[3].get<std::string>().ends_with(".MP4"));
    }
    EXPECT_TRUE(b.fenetre.appels("echec").empty()) << b.journal.str();
    const auto results = b.fenetre.appels("resultat");
    ASSERT_EQ(results.size(), 1u);
    const json summary = results[0].arguments[0];
    EXPECT_EQ(summary["total"], 4);
    EXPECT_GT(summary["duree"].get<double>(), 0.0);
    EXPECT_EQ(summary["par_sequence"], false);
    EXPECT_FALSE(summary.contains("sequences"));
    EXPECT_NE(summary["autres"].get<std::string>().find("1 illisibles"), std::string::npos);
    // Only the three readable clips have a score to rank. The unreadable one counts in total and
    // in the autres text, but not here.
    EXPECT_EQ(summary["top"].size(), 3u);
    EXPECT_EQ(b.dialogues.textes("notify"), std::vector<std::string>{"Analyse terminée."});
    EXPECT_TRUE(fs::exists(r.dir / derush::REPORT_NAME));

    // Without content reading the type cannot change; the report is rewritten all the same.
    EXPECT_EQ(b.api.appeler("changer_type", {{"cle", "voyage"}}), nullptr);
    // An unknown key is an error with a message, unlike the known key above, which is accepted and
    // answers null.
    EXPECT_EQ(b.api.appeler("changer_type", {{"cle", "inconnu"}}),
              (json{{"ok", false}, {"message", "Type de tournage inconnu : « inconnu »."}}));

    b.api.appeler("ouvrir_rapport", json::object());
    b.api.appeler("ouvrir_dossier", json::object());
    // The comparison includes order: the report was opened first, then the folder.
    EXPECT_EQ(b.ouverts, (std::vector<fs::path>{r.dir / derush::REPORT_NAME, r.dir.path()}));

    // All four files move, because the unreadable one is filed too, under Non analyses, and the
    // one in the sub-folder leaves its place like the others.
    EXPECT_EQ(b.api.appeler("ranger", json::object()), (json{{"ok", true}, {"deplaces", 4}}));
    for (const auto& clip : r.clips) EXPECT_FALSE(fs::exists(clip)) << clip;
    EXPECT_TRUE(fs::exists(r.dir / "Non analyses" / "C0003.MP4"));
    EXPECT_EQ(b.api.appeler("remettre", json::object()), (json{{"ok", true}}));
    for (const auto& clip : r.clips) EXPECT_TRUE(fs::exists(clip)) << clip;
    // An undo can be used once: after a full put-back, a second request finds nothing to reverse.
    EXPECT_EQ(b.api.appeler("remettre", json::object()),
              (json{{"ok", false}, {"message", "Aucun rangement à annuler."}}));
    // Sorting again after the undo writes a new undo file.
    EXPECT_EQ(b.api.appeler("ranger", json::object()), (json{{"ok", true}, {"deplaces", 4}}));
    EXPECT_EQ(b.api.appeler("remettre", json::object()), (json{{"ok", true}}));
    for (const auto& clip : r.clips) EXPECT_TRUE(fs::exists(clip)) << clip;
}

TEST(ApiAnalysis, SkippingFindsTheUndoFileOfAnEarlierSort) {
    Rushes r;
    {
        // The inner scope destroys this Api with its rows and state, so the next one can rely only
        // on what was written in the folder.
        Banc earlier;
        earlier.api._preparer(r.dir.path());
        earlier.analyser();
        ASSERT_EQ(earlier.api.appeler("ranger", json::object())["ok"], true);
    }
    Banc b;
    b.api._preparer(r.dir.path());
    // annulable is true although this Api sorted nothing: it comes from the undo file the earlier
    // sort left in the folder.
    EXPECT_EQ(b.api.appeler("passer_analyse", json::object()),
              (json{{"ok", true}, {"nom", r.dir.path().filename().string()}, {"annulable", true}, {"dossier", true}}));
    // Undoing needs only that file, whereas sorting needs analysis rows, which a skipped analysis
    // does not provide.
    EXPECT_EQ(b.api.appeler("ranger", json::object())["ok"], false) << "no rows after skipping";
    b.api.appeler("ouvrir_rapport", json::object());
    EXPECT_EQ(b.ouverts, std::vector<fs::path>{r.dir / derush::REPORT_NAME});
    EXPECT_EQ(b.api.appeler("remettre", json::object()), (json{{"ok", true}}));
    for (const auto& clip : r.clips) EXPECT_TRUE(fs::exists(clip)) << clip;

    // With sans_dossier the current folder is dropped as well, so the name is empty and nothing
    // can be undone.
    EXPECT_EQ(b.api.appeler("passer_analyse", {{"sans_dossier", true}}),
              (json{{"ok", true}, {"nom", ""}, {"annulable", false}, {"dossier", false}}));
}

// « Tout remettre en place » goes through the same checks as --undo: a journal naming paths
// outside the folder is refused and reported, nothing outside is touched.
TEST(ApiAnalysis, PuttingBackRefusesAJournalThatLeavesTheFolder) {
    TempDir rushes{"vireline_rushs_"};
    TempDir ailleurs;
    test::write_file(ailleurs / "passwd", "root:x:0:0");
    // One move of the sort still in place (the folder can be put back), one line naming a file
    // outside it.
    test::write_file(rushes / "Meilleurs plans" / "C0001.MP4", "clip");
    test::write_file(rushes / derush::UNDO_NAME,
                     "destination,origine\r\n" + (rushes / "Meilleurs plans" / "C0001.MP4").string() + "," +
                         (rushes / "C0001.MP4").string() + "\r\n" + (ailleurs / "passwd").string() + "," +
                         (rushes / "passwd").string() + "\r\n");
    Banc b;
    b.api._preparer(rushes.path());
    ASSERT_EQ(b.api.appeler("passer_analyse", json::object())["annulable"], true);
    const json answer = b.api.appeler("remettre", json::object());
    // The lines are handled one by one: the valid move is undone and the other refused, and a
    // single refusal is enough to make ok false.
    EXPECT_EQ(answer["ok"], false) << answer;
    EXPECT_NE(answer["message"].get<std::string>().find("n'ont pas pu être remis en place"), std::string::npos)
        << answer;
    // The page gets a general message, while the journal carries the exact line and reason.
    EXPECT_NE(b.journal.str().find("refusé (ligne 3, hors du dossier trié)"), std::string::npos) << b.journal.str();
    // Refusal means neither moved nor changed: the outside file keeps its content and no copy
    // appears in the sorted folder.
    EXPECT_EQ(test::read_file(ailleurs / "passwd"), "root:x:0:0");
    EXPECT_FALSE(fs::exists(rushes / "passwd"));
    EXPECT_EQ(test::read_file(rushes / "C0001.MP4"), "clip");  // the sort's own move is undone
}

// A folder sorted by an earlier process comes back whole: its last result with one card per
// clip where the clip stands now, the sort to undo; the clips can be opened, nothing else.
TEST(ApiFolder, AFolderSortedEarlierShowsItsResultAndCanBePutBack) {
    Rushes r;
    json summary;
    {
        Banc earlier;
        earlier.api._preparer(r.dir.path());
        earlier.analyser();
        ASSERT_EQ(earlier.fenetre.appels("resultat").size(), 1u);
        // Kept past the life of the earlier Api, to be compared with what the next one reads back
        // from the folder.
        summary = earlier.fenetre.appels("resultat")[0].arguments[0];
        ASSERT_EQ(earlier.api.appeler("ranger", json::object())["ok"], true);
    }
    ASSERT_EQ(summary["clips"].size(), 4u);
    Banc b;
    EXPECT_EQ(b.api.appeler("etat", json::object()), nullptr) << "no folder yet";
    const json record = b.api._preparer(r.dir.path());
    EXPECT_EQ(record["trie"], true);
    // A result read back can be shown and undone, but not sorted again, so rangeable stays false
    // while trie is true.
    EXPECT_EQ(record["rangeable"], false);
    const json& resultat = record["resultat"];
    ASSERT_TRUE(resultat.is_object()) << record;
    EXPECT_EQ(resultat["repris"], true);
    EXPECT_EQ(resultat["total"], 4);
    // Counts and seconds for each category must survive the trip through the files on disk
    // unchanged.
    EXPECT_EQ(resultat["categories"], summary["categories"]);
    ASSERT_EQ(resultat["clips"].size(), 4u);
    for (const json& carte : resultat["clips"]) {
        // Each card has to follow its clip to where the sort put it: the file exists there, and
        // the name of its folder equals the card's bac.
        const fs::path chemin = carte["chemin"].get<std::string>();
        EXPECT_TRUE(fs::exists(chemin)) << chemin;
        EXPECT_EQ(chemin.parent_path().filename(), carte["bac"].get<std::string>()) << chemin;
        if (carte["bac"] == "Non analyses") {
            EXPECT_FALSE(carte["raison"].get<std::string>().empty()) << carte;
        }
    }
    EXPECT_EQ(b.api.appeler("etat", json::object()), record);

    const std::string premier = resultat["clips"][0]["chemin"];
    EXPECT_EQ(b.api.appeler("ouvrir_clip", {{"chemin", premier}}), (json{{"ok", true}}));
    // Only a path shown on a card may be opened. The refused ones are a file outside the folder,
    // the place a clip had before the sort, and an empty path.
    for (const std::string& autre : std::vector<std::string>{"/etc/passwd", (r.dir / "C0001.MP4").string(), ""}) {
        EXPECT_EQ(b.api.appeler("ouvrir_clip", {{"chemin", autre}})["ok"], false) << autre;
    }
    // The refusals happen before the opener is reached, so it saw just the one accepted path.
    EXPECT_EQ(b.ouverts, std::vector<fs::path>{premier});

    EXPECT_EQ(b.api.appeler("remettre", json::object()), (json{{"ok", true}}));
    for (const auto& clip : r.clips) EXPECT_TRUE(fs::exists(clip)) << clip;
    const json apres = b.api.appeler("etat", json::object());
    EXPECT_EQ(apres["trie"], false);
    // After the undo the cards must point to the restored places, or their clips could no longer
    // be opened.
    for (const json& carte : apres["resultat"]["clips"]) {
        EXPECT_TRUE(fs::exists(carte["chemin"].get<std::string>())) << carte["chemin"];
    }
    // A new process opening it now finds nothing left to undo.
    Banc ensuite;
    EXPECT_EQ(ensuite.api._preparer(r.dir.path())["trie"], false);
    EXPECT_EQ(ensuite.api.appeler("remettre", json::object())["ok"], false);
}

// Interrupted recordings are repaired first, with their own progress; the repaired copy is
// analysed with the rest, and the summary counts repairs of this analysis only.
TEST(ApiAnalysis, RepairsComeFirstAndTheRepairedCopyIsAnalysed) {
    Rushes r;
    test::write_file(r.dir / "A001.MOV", "coupé");
    test::write_file(r.dir / "A002.MOV", "coupé aussi");
    int repair_runs = 0;
    // Banc has no repair function among its options, so the Api is wired by hand, again with
    // everything it points to declared before it.
    test::DialoguesScriptes dialogues;
    FenetreFactice fenetre;
    std::ostringstream journal;
    Api api(OptionsApi{.dialogues = &dialogues,
                       .ouvrir = [](const fs::path&) {},
                       .workers = 2,
                       .journal = &journal,
                       .reparer =
                           [&](const fs::path& root, const ProgressionReparation& progress) {
                               if (repair_runs++) return std::vector<json>{};  // nothing left the second time
                               // The repairer gives three values and the page receives four: Api
                               // adds a 0 in third place and the « Réparation · » prefix, which
                               // gives [0, 2, 0, "Réparation · A001.MOV"].
                               progress(0, 2, "A001.MOV");
                               // The copy is written into the analysed folder before the scan,
                               // which is how it joins the clips: 4 rushes + 2 damaged files + 1
                               // copy = 7.
                               test::copy_to(small_clip(), root / "A001_repare.mov");
                               progress(1, 2, "A002.MOV");
                               // One success and one failure, which become the two separate counts
                               // at the end of the autres text.
                               return std::vector<json>{{{"ok", true}}, {{"ok", false}, {"raison", "illisible"}}};
                           }});
    api.set_fenetre(&fenetre);
    api._preparer(r.dir.path());
    api.appeler("analyser", json::object());
    ASSERT_TRUE(test::wait_until([&] { return !api.analyse_en_cours(); }, 60s));
    const auto progress = fenetre.appels("progression");
    // A lower bound, because the progress of the analysis itself follows the two repair calls.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress[0].arguments, (json{0, 2, 0, "Réparation · A001.MOV"}));
    EXPECT_EQ(progress[1].arguments, (json{1, 2, 0, "Réparation · A002.MOV"}));
    ASSERT_EQ(fenetre.appels("resultat").size(), 1u) << journal.str();
    json summary = fenetre.appels("resultat")[0].arguments[0];
    EXPECT_EQ(summary["total"], 7) << "the four rushes, the two damaged files and the repaired copy";
    EXPECT_TRUE(summary["autres"].get<std::string>().ends_with(
        " · 1 enregistrement(s) coupé(s) réparé(s) · 1 enregistrement(s) coupé(s) irrécupérable(s)"))
        << summary["autres"];

    // The next analysis of the folder repaired nothing: no repair in its summary.
    api.appeler("analyser", json::object());
    ASSERT_TRUE(test::wait_until([&] { return !api.analyse_en_cours(); }, 60s));
    ASSERT_EQ(fenetre.appels("resultat").size(), 2u);
    summary = fenetre.appels("resultat")[1].arguments[0];
    EXPECT_EQ(summary["autres"].get<std::string>().find("enregistrement"), std::string::npos) << summary["autres"];
    // There is no Banc destructor here, so the Api is stopped explicitly before the locals go.
    api.arreter();
}

// With content reading (a replaying image reader that sees a wedding in every frame), the
// folder is arranged by sequence: the summary carries the sequence record, the type can be
// changed without a new analysis, and the sort goes into sequence folders.
TEST(ApiAnalysis, ContentGivesSequencesTypeChangeAndSortBySequence) {
    TempDir script_dir;
    test::write_file(script_dir / "mariage.json",
                     R"({"clips": {"*": {"*": {"humains": [0.95], "etiquettes": {"wedding": 0.9, "bride": 0.8}}}}})");
    ::setenv("VIRELINE_VISION_SCRIPT", (script_dir / "mariage.json").c_str(), 1);
    // The variable belongs to the whole process. Clearing it in a destructor also covers a failed
    // assertion that leaves the test early; otherwise later tests would run with content reading
    // on.
    struct Unset {
        ~Unset() { ::unsetenv("VIRELINE_VISION_SCRIPT"); }
    } unset;

    TempDir dir;
    std::vector<fs::path> clips;
    for (const char* name : {"C0001.MP4", "C0002.MP4", "C0003.MP4"})
        clips.push_back(test::copy_to(small_clip(), dir / name));
    Banc b;
    b.api._preparer(dir.path());
    b.analyser();
    ASSERT_EQ(b.fenetre.appels("resultat").size(), 1u) << b.journal.str();
    const json summary = b.fenetre.appels("resultat")[0].arguments[0];
    ASSERT_EQ(summary["par_sequence"], true) << summary.dump();
    EXPECT_EQ(summary["type"], (json{{"cle", "mariage"}, {"nom", "Mariage"}}));
    int placed = 0;
    // The sequence counts add up to the number of clips, so each clip is placed exactly once.
    for (const auto& s : summary["sequences"]) placed += s["nb"].get<int>();
    EXPECT_EQ(placed, 3);
    for (const auto& t : summary["types"]) EXPECT_NE(t["cle"], "conference");

    const json trip = b.api.appeler("changer_type", {{"cle", "generique"}});
    ASSERT_TRUE(trip.is_object());
    EXPECT_EQ(trip["type"]["cle"], "generique");
    EXPECT_FALSE(trip.contains("total")) << "the sequence record alone";

    const json moved = b.api.appeler("ranger", json::object());
    // The sort follows the type just chosen: the folders checked below come from the generique
    // record, not from the wedding summary.
    EXPECT_EQ(moved, (json{{"ok", true}, {"deplaces", 3}})) << b.journal.str();
    for (const auto& clip : clips) EXPECT_FALSE(fs::exists(clip)) << clip;
    for (const auto& s : trip["sequences"]) EXPECT_TRUE(fs::is_directory(dir / s["dossier"].get<std::string>()));
    EXPECT_EQ(b.api.appeler("remettre", json::object()), (json{{"ok", true}}));
    for (const auto& clip : clips) EXPECT_TRUE(fs::exists(clip)) << clip;
}

TEST(ApiAnalysis, FailuresReachThePageThroughEchec) {
    Banc b;
    b.analyser();  // no folder chosen
    const auto failures = b.fenetre.appels("echec");
    ASSERT_EQ(failures.size(), 1u);
    // The failure does not come back from appeler but through the window, as a title, a detail and
    // the path of the journal to consult.
    EXPECT_EQ(failures[0].arguments,
              (json{"L'analyse a échoué", "Choisis d'abord un dossier de rushs.", "/tmp/Vireline.log"}));
    EXPECT_NE(b.journal.str().find("L'analyse a échoué : Choisis d'abord"), std::string::npos);
    EXPECT_TRUE(b.fenetre.appels("resultat").empty());
}

TEST(ApiAnalysis, AStoppedAnalysisIsSilentAndLeavesNoProcess) {
    TempDir tools_dir;
    // Set up before the Api exists, so that the processes it starts are these tools, whose process
    // ids are then listed by started().
    test::SleepingTools tools(tools_dir.path());
    TempDir rushes;
    for (int i = 0; i < 4; ++i) test::write_file(rushes / ("c" + std::to_string(i) + ".mp4"), "x");
    Banc b;
    b.api._preparer(rushes.path());
    b.api.appeler("analyser", json::object());
    // Two pairs for two workers: both are busy and the other two files still wait, so the stop
    // hits running and queued work alike.
    ASSERT_TRUE(test::wait_until([&] { return tools.started().size() == 2; }, 10s));
    b.api.arreter();  // what closing the window does
    EXPECT_FALSE(b.api.analyse_en_cours());
    for (auto [ffmpeg, worker] : tools.started()) {
        // ffmpeg gets up to two seconds to disappear, whereas the worker must already be gone when
        // arreter returns.
        EXPECT_TRUE(test::wait_until([&] { return !test::process_alive(ffmpeg); }, 2s)) << "ffmpeg " << ffmpeg;
        EXPECT_FALSE(test::process_alive(worker)) << "worker " << worker;
    }
    // Looks at all children of the test process, so it also catches one that started() does not
    // list.
    EXPECT_TRUE(test::children_of(::getpid()).empty());
    EXPECT_TRUE(b.fenetre.appels("echec").empty());
    EXPECT_TRUE(b.fenetre.appels("resultat").empty());
    EXPECT_TRUE(b.dialogues.textes("notify").empty());
}

TEST(ApiAnalysis, OpenedOnAFolderWithTheAnalysisRequested) {
    Rushes r;
    Banc b;
    b.api.ouvrir_au_chargement(r.dir.path(), true);
    // Relies on the analysis being under way when ouvrir_au_chargement returns; if it began later,
    // this wait would end at once.
    ASSERT_TRUE(test::wait_until([&] { return !b.api.analyse_en_cours(); }, 60s));
    const auto calls = b.fenetre.appels();
    // Progress calls fall between the launch and the result, so only the first two calls and the
    // last have a fixed position.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].fonction, "dossierChoisi");
    EXPECT_EQ(calls[1].fonction, "lancerAnalyse");
    EXPECT_EQ(calls[1].arguments, json::array());
    EXPECT_EQ(calls.back().fonction, "resultat");

    // A folder that does not exist: the failure record, and no analysis.
    Banc other;
    other.api.ouvrir_au_chargement(r.dir / "absent", true);
    // The single call is dossierChoisi with the failure record. lancerAnalyse is not sent, even
    // though the analysis was requested.
    EXPECT_EQ(other.fenetre.appels().size(), 1u);
    EXPECT_EQ(other.fenetre.appels()[0].arguments[0]["message"], "« absent » n'est pas un dossier.");
}

// Fills just the fields these summaries need. The path need not exist, since the summary is
// computed from rows alone.
derush::LigneAnalyse row(const std::string& name, const std::string& category, double composite, double duration) {
    derush::LigneAnalyse r;
    r.path = "/rushs/" + name;
    r.category = category;
    r.composite = composite;
    r.duration = duration;
    return r;
}

TEST(ApiSummary, TenClipsTwoUnreadableOneRejected) {
    std::vector<derush::LigneAnalyse> rows = {
        row("a.mp4", "Meilleurs plans", 0.81, 10), row("b.mp4", "Meilleurs plans", 0.7, 5),
        row("c.mp4", "Haute énergie", 0.6, 12.5),  row("d.mp4", "Plans calmes", 0.5, 3),
        row("e.mp4", "Plans calmes", 0.45, 3),     row("f.mp4", "Plans calmes", 0.42, 3),
        row("g.mp4", "Plans calmes", 0.3, 3),      row("h.mp4", "Reject - Flou ou exposition", 0.1, 4),
        row("i.mp4", "Non analyses", 0.0, 0),      row("j.mp4", "Non analyses", 0.0, 0),
    };
    // 12.5 is the duration handed in and comes back as duree; the clip lengths add up to 43.5 s
    // and are not used for it.
    const json s = Api::_resume(rows, 12.5, std::nullopt, {});
    EXPECT_EQ(s["total"], 10);
    EXPECT_EQ(s["duree"], 12.5);
    // Counts and seconds are added per category: 10 + 5 = 15 for meilleurs, and four clips of 3 s
    // = 12 for calmes.
    EXPECT_EQ(s["categories"], (json{{"meilleurs", {{"nb", 2}, {"secondes", 15.0}}},
                                     {"energie", {{"nb", 1}, {"secondes", 12.5}}},
                                     {"calmes", {{"nb", 4}, {"secondes", 12.0}}}}));
    // The lowest score is the rejected clip's 0.1. The two unreadable rows hold 0.0 and are left
    // out, or the minimum would read 0,00. Scores are text with a decimal comma and two digits.
    EXPECT_EQ(s["notes"], (json{{"min", "0,10"}, {"max", "0,81"}}));
    EXPECT_EQ(s["autres"], "1 écartés · 2 illisibles");
    EXPECT_EQ(s["top"], (json{{{"nom", "a.mp4"}, {"note", "0,81"}},
                              {{"nom", "b.mp4"}, {"note", "0,70"}},
                              {{"nom", "c.mp4"}, {"note", "0,60"}}}));
    EXPECT_EQ(s["par_sequence"], false);
}

TEST(ApiSummary, EmptyCategoriesUnreadableOnlyAndRepairs) {
    std::vector<derush::LigneAnalyse> rows = {row("i.mp4", "Non analyses", 0.0, 0)};
    const json s = Api::_resume(rows, 1.0, std::nullopt, {{{"ok", true}}, {{"ok", true}}, {{"ok", false}}});
    // A category without clips is still present with zeros, so the page can read it without
    // testing for it.
    EXPECT_EQ(s["categories"]["energie"], (json{{"nb", 0}, {"secondes", 0.0}}));
    EXPECT_EQ(s["notes"], nullptr);
    EXPECT_EQ(s["top"], json::array());
    // Parts with a zero count are omitted, so no « écartés » appears here, and with no rows at all
    // the text is empty.
    EXPECT_EQ(s["autres"],
              "1 illisibles · 2 enregistrement(s) coupé(s) réparé(s) · 1 enregistrement(s) coupé(s) irrécupérable(s)");
    EXPECT_EQ(Api::_resume({}, 0.0, std::nullopt, {})["autres"], "");
}

TEST(ApiSummary, SequenceRecordCountsRowsBrollAndCameras) {
    auto placed = [](const std::string& name, const std::string& folder, bool broll,
                     std::optional<std::string> camera) {
        auto r = row(name, "Plans calmes", 0.5, 1);
        r.dossier = folder;
        r.broll = broll;
        r.dossier_camera = camera;
        return r;
    };
    // Deliberately out of order: Mairie comes before Préparation femme, and camera 2 before camera
    // 1. Row e has no folder.
    std::vector<derush::LigneAnalyse> rows = {
        placed("a", "02 - Mairie", false, "Caméra 2 - B"),
        placed("b", "02 - Mairie", true, "Caméra 1 - A"),
        placed("c", "01 - Préparation femme", true, std::nullopt),
        placed("d", "02 - Mairie", false, "Caméra 1 - A"),
        row("e", "Non analyses", 0, 0),
    };
    const json rec = Api::_sequences(rows, TypeTournage{"mariage", "Mariage"});
    EXPECT_EQ(rec["par_sequence"], true);
    EXPECT_EQ(rec["type"], (json{{"cle", "mariage"}, {"nom", "Mariage"}}));
    // Folders and cameras come out sorted, and a camera used twice is listed once. B-roll counts
    // in nb as well, so Mairie has 3 clips of which 1 is b-roll. Row e is in no sequence.
    EXPECT_EQ(
        rec["sequences"],
        (json{{{"dossier", "01 - Préparation femme"}, {"nb", 1}, {"broll", 1}, {"cameras", json::array()}},
              {{"dossier", "02 - Mairie"}, {"nb", 3}, {"broll", 1}, {"cameras", {"Caméra 1 - A", "Caméra 2 - B"}}}}));
    auto has_conference = [](const json& types) {
        for (const auto& t : types) {
            if (t["cle"] == "conference") return true;
        }
        return false;
    };
    EXPECT_FALSE(has_conference(rec["types"]));
    // conference is offered as a choice only when it is already the current type.
    EXPECT_TRUE(has_conference(Api::_sequences(rows, TypeTournage{"conference", "Événement conférence"})["types"]));
    // Without a type there is no sequence record at all, and the answer is null.
    EXPECT_EQ(Api::_sequences(rows, std::nullopt), nullptr);
    const json summary = Api::_resume(rows, 1.0, TypeTournage{"mariage", "Mariage"}, {});
    EXPECT_EQ(summary["sequences"], rec["sequences"]);
    EXPECT_EQ(summary["par_sequence"], true);
}

}  // namespace
}  // namespace vireline::app
