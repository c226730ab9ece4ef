/*
 * Checks the AppleScript dialogs without running osascript. The first tests compare the script
 * texts and the reading of answers as plain strings. The others put a recording launcher behind
 * DialoguesAppleScript: each call builds an argument list, the launcher stores it and returns a
 * queued result, and that result becomes a choice, nothing, a journal line or an exception.
 * Answers are queued before the call, in the order they will be used.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "app/applescript.h"

namespace vireline::app::applescript {
namespace {

namespace fs = std::filesystem;

TEST(AppleScriptTexts, QuotingEscapesBackslashesAndQuotes) {
    EXPECT_EQ(entre_guillemets("simple"), "\"simple\"");
    EXPECT_EQ(entre_guillemets("dit \"oui\""), "\"dit \\\"oui\\\"\"");
    EXPECT_EQ(entre_guillemets("C:\\rushs\\"), "\"C:\\\\rushs\\\\\"");
    // A backslash followed by a quote: each gets its own backslash, so two characters become four
    // between the outer quotes. Escaping the quote first and the backslashes second would double
    // the added one and break the string.
    EXPECT_EQ(entre_guillemets("\\\""), "\"\\\\\\\"\"");
    EXPECT_EQ(entre_guillemets("Soirée à l'Église"), "\"Soirée à l'Église\"");
}

TEST(AppleScriptTexts, DialogAlertAndNotification) {
    EXPECT_EQ(script_ask("Trier \"vraiment\" ?", {"Annuler", "Analyser"}, "Analyser"),
              "display dialog \"Trier \\\"vraiment\\\" ?\" with title \"Vireline\" buttons {\"Annuler\", "
              "\"Analyser\"} default button \"Analyser\"");
    EXPECT_EQ(script_alert("a\\b"),
              "display dialog \"a\\\\b\" with title \"Vireline\" buttons {\"OK\"} default button \"OK\"");
    EXPECT_EQ(script_notify("Analyse terminée."), "display notification \"Analyse terminée.\" with title \"Vireline\"");
}

TEST(AppleScriptTexts, PickerWithAndWithoutLocation) {
    // An empty location drops the whole « default location » clause, so no empty path is handed to
    // the chooser.
    EXPECT_EQ(script_picker("folder", "Choisir un dossier", ""),
              "tell application \"System Events\"\n"
              "    activate\n"
              "    set chosen to choose folder with prompt \"Choisir un dossier\"\n"
              "end tell\n"
              "return POSIX path of chosen");
    // The path is quoted like the prompt, because a folder name may itself contain quotes.
    EXPECT_EQ(script_picker("file", "Son \"ref\"", "/Users/moi/Mes \"sons\""),
              "tell application \"System Events\"\n"
              "    activate\n"
              "    set chosen to choose file with prompt \"Son \\\"ref\\\"\" default location (POSIX file "
              "\"/Users/moi/Mes \\\"sons\\\"\")\n"
              "end tell\n"
              "return POSIX path of chosen");
}

TEST(AppleScriptAnswers, ButtonReturnedIsTheTextAfterTheLastMarker) {
    struct Case {
        std::string output;
        std::optional<std::string> label;
    };
    // The label is what follows the last marker, with surrounding blanks removed. In the third
    // case the earlier "x" is therefore ignored. Without a marker there is no label, which is not
    // the same as an empty one.
    const Case cases[] = {
        {"button returned:Analyser", "Analyser"},
        {"button returned:Trier les fichiers  \n", "Trier les fichiers"},
        {"button returned:x, button returned: Voir le rapport", "Voir le rapport"},
        {"gave up:false", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(bouton_choisi(c.output), c.label) << c.output;
}

TEST(AppleScriptAnswers, CancelDetectionDiffersBetweenDialogsAndPickers) {
    struct Case {
        int status;
        std::string err;
        bool picker;
        bool cancelled;
    };
    // Matching ignores case. "Cancelled" with two l's contains "cancel" but not "canceled", so the
    // same text cancels a dialog and fails a picker. The code -128 is enough for a picker whose
    // message is in another language.
    const Case cases[] = {
        {1, "execution error: User canceled. (-128)", false, true},
        {1, "execution error: User canceled. (-128)", true, true},
        {1, "Annulé par l'utilisateur (-128)", true, true},
        {1, "User Cancelled", false, true},  // "cancel" is enough for a dialog
        {1, "User Cancelled", true, false},  // a picker looks for "canceled"
        {1, "The operation CANCELED", true, true},
        {1, "syntax error: Expected end of line (-2741)", false, false},
        {0, "-128", false, false},  // a success is never a cancel
    };
    for (const auto& c : cases) {
        ostravel::fondation::RunResult r;
        r.returncode = c.status;
        r.stderr_text = c.err;
        EXPECT_EQ(lire_resultat(r, c.picker).annule, c.cancelled) << c.err << " picker=" << c.picker;
    }
}

// Records every osascript run and answers from a queue.
struct FakeOsascript {
    std::vector<std::vector<std::string>> calls;
    std::vector<ostravel::fondation::RunResult> answers;
    // The returned function holds a pointer to this object, so the fake must outlive the dialogs
    // that use it. Once the queue is empty it returns a default result, which lets the
    // notification test run without preparing answers.
    Lanceur lanceur() {
        return [this](const std::vector<std::string>& argv) {
            calls.push_back(argv);
            if (answers.empty()) return ostravel::fondation::RunResult{};
            auto r = answers.front();
            answers.erase(answers.begin());
            return r;
        };
    }
};

ostravel::fondation::RunResult answer(int status, std::string out, std::string err = "") {
    ostravel::fondation::RunResult r;
    r.returncode = status;
    r.stdout_text = std::move(out);
    r.stderr_text = std::move(err);
    return r;
}

TEST(DialoguesAppleScript, AskPassesTheMessageUnchangedAndReadsTheButton) {
    FakeOsascript fake;
    fake.answers = {answer(0, "button returned:Analyser\n")};
    std::ostringstream journal;
    DialoguesAppleScript d(fake.lanceur(), &journal);
    // Holds a line break, quotes and backslashes, the characters most likely to be damaged on the
    // way into a script.
    const std::string message = "12 clip(s) à analyser dans :\n\"Mariage\" C:\\cartes";
    EXPECT_EQ(d.ask(message, {"Annuler", "Analyser"}, "Analyser"), "Analyser");
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0],
              (std::vector<std::string>{"osascript", "-e", script_ask(message, {"Annuler", "Analyser"}, "Analyser")}));
    EXPECT_EQ(journal.str(), "");
}

TEST(DialoguesAppleScript, CancelIsSilentOtherFailuresGoToTheJournal) {
    FakeOsascript fake;
    fake.answers = {answer(1, "", "User canceled. (-128)"), answer(1, "", "  osascript: boom  \n")};
    std::ostringstream journal;
    DialoguesAppleScript d(fake.lanceur(), &journal);
    // The caller gets nothing in both cases; only the journal tells a cancel from a real failure.
    EXPECT_EQ(d.ask("?", {"Oui"}, "Oui"), std::nullopt);
    EXPECT_EQ(journal.str(), "");
    EXPECT_EQ(d.ask("?", {"Oui"}, "Oui"), std::nullopt);
    // The error output is trimmed before it is written, and the journal adds its own line end.
    EXPECT_EQ(journal.str(), "osascript a échoué : osascript: boom\n");
}

TEST(DialoguesAppleScript, NotifyPrintsThenNotifies) {
    FakeOsascript fake;
    std::ostringstream journal;
    DialoguesAppleScript d(fake.lanceur(), &journal);
    d.notify("Analyse terminée.");
    EXPECT_EQ(journal.str(), "Analyse terminée.\n");
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0][2], script_notify("Analyse terminée."));
    d.reveal("/Users/moi/Rushs/Ostravel_derush.csv");
    // reveal goes through the same launcher but runs the macOS open command, not a script, so the
    // path needs no AppleScript quoting.
    EXPECT_EQ(fake.calls[1], (std::vector<std::string>{"open", "-R", "/Users/moi/Rushs/Ostravel_derush.csv"}));
}

TEST(DialoguesAppleScript, PickerRetriesOnceWithoutALocation) {
    FakeOsascript fake;
    // The first failure can come from a start folder that no longer exists, so the chooser is
    // shown again without one. The line end of the second answer is trimmed, and the final slash
    // is kept.
    fake.answers = {answer(1, "", "File not found (-43)"), answer(0, "/Users/moi/Rushs/\n")};
    DialoguesAppleScript d(fake.lanceur());
    EXPECT_EQ(d.choose_folder("Choisir un dossier", "/Volumes/Carte disparue"), fs::path("/Users/moi/Rushs/"));
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0][2], script_picker("folder", "Choisir un dossier", "/Volumes/Carte disparue"));
    EXPECT_EQ(fake.calls[1][2], script_picker("folder", "Choisir un dossier", ""));
}

TEST(DialoguesAppleScript, PickerCancelIsNothingAndDoesNotRetry) {
    FakeOsascript fake;
    fake.answers = {answer(1, "", "User canceled. (-128)")};
    DialoguesAppleScript d(fake.lanceur());
    EXPECT_EQ(d.choose_file("Choisir un fichier", "/tmp"), std::nullopt);
    EXPECT_EQ(fake.calls.size(), 1u);
    // A success with blank output is treated as no choice instead of an empty path.
    fake.answers = {answer(0, "  \n")};
    EXPECT_EQ(d.choose_file("Choisir un fichier", ""), std::nullopt) << "empty output: nothing chosen";
}

TEST(DialoguesAppleScript, PickerFailureIsRaisedWithTheErrorOutput) {
    FakeOsascript fake;
    // Two answers, because a call with a location is tried twice; the exception is raised only
    // after the second failure.
    fake.answers = {answer(1, "", "not allowed (-1743)"), answer(1, "", "not allowed (-1743)")};
    DialoguesAppleScript d(fake.lanceur());
    try {
        d.choose_folder("Choisir un dossier", "/x");
        FAIL() << "a failing picker raises";
    } catch (const SelecteurImpossible& e) {
        EXPECT_STREQ(e.what(), "not allowed (-1743)");
    }
    // With no error text from the process, the exception falls back to a fixed message so that it
    // is never blank.
    fake.answers = {answer(1, "", "")};
    try {
        d.choose_folder("Choisir un dossier", "");
        FAIL() << "a failing picker raises";
    } catch (const SelecteurImpossible& e) {
        EXPECT_STREQ(e.what(), "osascript a échoué.");
    }
    // Two runs for the call with a location plus one for the call without: nothing could be
    // dropped for a second try.
    EXPECT_EQ(fake.calls.size(), 3u) << "no location: no retry";
}

}  // namespace
}  // namespace vireline::app::applescript
