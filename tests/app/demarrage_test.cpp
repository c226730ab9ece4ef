/*
 * Checks how the program starts, mostly by running the real executable in a temporary HOME and
 * reading its exit status, its output and its journal. The local vireline helper runs it with
 * captured output or with its output sent to the null device; the help tests call run directly
 * because they need the two output streams apart. The banner, the choice of output and the
 * diagnostic report are tested in this process through their own functions, the diagnostic with
 * small lambdas in place of real components.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "app/commandes.h"
#include "app/diagnostic.h"
#include "app/journal.h"
#include "ostravel/fondation/ffmpeg.h"
#include "support/media.h"
#include "support/modeles_essai.h"
#include "support/temp_dir.h"

namespace vireline::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Exit status and text of one run. `out` is the standard output followed by the error output, so
// it does not show how lines of the two were interleaved.
struct Sortie {
    int status;
    std::string out;
};

// Runs vireline with HOME (and so the journal) in `home`; without a console when `console`
// is false (standard output and error to the null device, as when started from the desktop).
Sortie vireline(const std::vector<std::string>& args, const fs::path& home, bool console,
                std::map<std::string, std::string> env = {}) {
    // A scripted image reading needs the build that carries the replaying reader.
    const std::string exe =
        (env.count("VIRELINE_VISION_SCRIPT") ? test::vireline_essai_exe() : test::vireline_exe()).string();
    std::vector<std::string> command;
    if (console) {
        command = {exe};
    } else {
        // sh takes the word after the script as $0, here the executable, and the arguments
        // appended below as $@. exec replaces the shell, so the status returned is the program's
        // own. `out` then stays empty and the journal is what there is to read.
        command = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/null 2>&1", exe};
    }
    command.insert(command.end(), args.begin(), args.end());
    ostravel::fondation::RunOptions options;
    // Written last, so `home` wins over a HOME given in `env`.
    env["HOME"] = home.string();
    options.extra_env = env;
    auto r = ostravel::fondation::run(command, options);
    return {r.returncode, r.stdout_text + r.stderr_text};
}

fs::path journal_of(const fs::path& home) { return home / ".local" / "state" / "vireline" / "Vireline.log"; }

TEST(Journal, BannerFormat) {
    EXPECT_TRUE(std::regex_match(banniere_demarrage(),
                                 std::regex("=== \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d — démarrage ===")))
        << banniere_demarrage();
}

// The null device can be opened and written to, yet must count as no output, while a pipe must
// count as one: that is how a calling program captures the text.
TEST(Journal, NullDeviceIsNotAUsableOutput) {
    int null_fd = ::open("/dev/null", O_WRONLY);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(sortie_utilisable(null_fd));
    EXPECT_TRUE(sortie_utilisable(fds[1]));
    ::close(fds[0]);
    ::close(fds[1]);
    ::close(null_fd);
    // Nothing is opened between the close and this call, so the number cannot yet designate
    // another file.
    EXPECT_FALSE(sortie_utilisable(null_fd));  // closed
}

TEST(Journal, WithoutConsoleEverythingGoesToTheJournalAndStartsAppend) {
    TempDir home, empty;
    // A folder without any video ends with status 1 and a message, which is looked for in the
    // journal further down.
    Sortie first = vireline({empty.path().string()}, home.path(), false);
    EXPECT_EQ(first.status, 1);
    // No real image reader on this machine: the diagnostic gets a replaying one and the stand-in
    // face models so that every component loads. DaVinci Resolve is not installed either: the
    // simulator stands in for it.
    test::write_file(home / "vision.json", R"({"clips": {}})");
    test::semer_modeles_substituts(test::cache_modeles_sous(home / "xdg"));
    std::map<std::string, std::string> env = test::environnement_modeles(home / "xdg");
    env["VIRELINE_VISION_SCRIPT"] = (home / "vision.json").string();
    env["VIRELINE_RESOLVE"] = "simulateur";
    // Same HOME as the first run, so both write to the same journal.
    Sortie second = vireline({"--diagnostic"}, home.path(), false, env);
    EXPECT_EQ(second.status, 0);
    const std::string journal = test::read_file(journal_of(home.path()));
    std::regex banner("\n=== \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d — démarrage ===\n");
    // Two banners prove that the second run appended: a truncated journal would hold only one. The
    // pattern also requires a line break on either side of each banner.
    EXPECT_EQ(std::distance(std::sregex_iterator(journal.begin(), journal.end(), banner), std::sregex_iterator()), 2)
        << journal;
    EXPECT_NE(journal.find("Aucun fichier vidéo trouvé sous " + empty.path().string() + "."), std::string::npos);
    EXPECT_NE(journal.find("diagnostic échecs=0"), std::string::npos);
}

// The counterpart of the previous test: with its output captured, the program prints the banner
// and the report there.
TEST(Journal, FromATerminalOrPipeTheJournalIsNotWritten) {
    TempDir home;
    Sortie s = vireline({"--diagnostic"}, home.path(), true);
    EXPECT_NE(s.out.find("démarrage ==="), std::string::npos);
    EXPECT_NE(s.out.find("diagnostic OK      outils ffmpeg et ffprobe"), std::string::npos) << s.out;
    // file_size throws when the file is missing, so this expects a journal that exists but is
    // empty.
    EXPECT_EQ(fs::file_size(journal_of(home.path())), 0u);
}

TEST(Help, ListsEveryEntryOnOneLineOnTheStandardOutput) {
    TempDir home;
    ostravel::fondation::RunOptions options;
    options.extra_env = {{"HOME", home.path().string()}};
    const auto r = ostravel::fondation::run({test::vireline_exe().string(), "--help"}, options);
    ASSERT_EQ(r.returncode, 0) << r.stderr_text;
    // The help itself from the first line: no banner, no empty line before it.
    EXPECT_EQ(r.stdout_text.rfind("Dérush d'un dossier de rushs, méthode Pulsora.", 0), 0u) << r.stdout_text;
    std::vector<std::string> lines;
    std::istringstream in(r.stdout_text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    std::vector<derush::ModeAide> attendus = modes_aide();
    // --undo is expected in the help beside the modes, so it joins the entries searched for below.
    attendus.push_back({"--undo", "CSV", "Annuler un --apply à partir de son fichier undo"});
    // An entry dropped from modes_aide() would simply not be searched for below; this list of
    // names makes its absence fail.
    for (const char* option : {"--fenetre", "--navigateur", "--diagnostic", "--tempo", "--synchro", "--reparer",
                               "--decouper", "--transcrire"}) {
        EXPECT_TRUE(std::any_of(attendus.begin(), attendus.end(), [&](const auto& m) { return m.option == option; }))
            << option << " manque dans la table des commandes";
    }
    for (const auto& m : attendus) {
        // Option, its arguments and its description on one line, as CLI11 writes it.
        const std::string debut = "  " + m.option + (m.arguments.empty() ? "" : " " + m.arguments);
        const auto ligne = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            // rfind from position 0 can only match at the start, which makes it a prefix test. The
            // added space keeps an option from matching a longer one that begins with the same
            // letters.
            return l.rfind(debut + " ", 0) == 0 && l.find(m.description) != std::string::npos;
        });
        EXPECT_NE(ligne, lines.end()) << m.option << "\n" << r.stdout_text;
    }
}

// The mode comes second here, after a folder. Status 2 marks a mistake in the command line, as
// opposed to the 1 of a run that failed, and the message shows the right order.
TEST(Help, AnotherModeGivenAfterTheFolderIsAUsageError) {
    TempDir home, rushes;
    ostravel::fondation::RunOptions options;
    options.extra_env = {{"HOME", home.path().string()}};
    const auto r =
        ostravel::fondation::run({test::vireline_exe().string(), rushes.path().string(), "--tempo"}, options);
    EXPECT_EQ(r.returncode, 2);
    EXPECT_NE(r.stderr_text.find("--tempo se donne en premier argument : vireline --tempo"), std::string::npos)
        << r.stderr_text;
}

TEST(Help, EachModeHelpsOnTheStandardOutputAndTellsAMistakeOnTheStandardError) {
    TempDir home;
    ostravel::fondation::RunOptions options;
    options.extra_env = {{"HOME", home.path().string()}};
    struct Cas {
        std::vector<std::string> mots;  // the mode's first argument, none for the sorter
        const char* titre;              // first words of the mode's own help
        const char* usage;              // start of its usage line
    };
    const Cas cas[] = {
        {{"--tempo"}, "Tempo, premier temps", "Usage : vireline --tempo"},
        {{"--transcrire"}, "Phrases prononcées", "Usage : vireline --transcrire"},
        {{"--montage-musical"}, "Montage au beat", "Usage : vireline --montage-musical"},
        {{"--reparer"}, "Répare un enregistrement", "Usage : vireline --reparer"},
        {{}, "Dérush d'un dossier de rushs", "Usage : vireline DOSSIER"},
    };
    // Takes the words by value, puts the executable in front and the option under test at the end.
    // The sorter's empty list thus becomes just the executable and that option.
    const auto lancer = [&](std::vector<std::string> mots, const std::string& dernier) {
        mots.insert(mots.begin(), test::vireline_exe().string());
        mots.push_back(dernier);
        return ostravel::fondation::run(mots, options);
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.titre);
        const auto aide = lancer(c.mots, "--help");
        EXPECT_EQ(aide.returncode, 0);
        // The help must open with the title, so a banner on this stream would fail the check.
        EXPECT_EQ(aide.stdout_text.rfind(c.titre, 0), 0u) << aide.stdout_text;
        EXPECT_EQ(aide.stderr_text.find("Usage"), std::string::npos) << aide.stderr_text;  // the banner only
        // No mode knows this option, so each one has to answer with its own usage line.
        const auto faute = lancer(c.mots, "--pas-une-option");
        EXPECT_EQ(faute.returncode, 2);
        EXPECT_NE(faute.stderr_text.find(c.usage), std::string::npos) << faute.stderr_text;
        EXPECT_EQ(faute.stderr_text.find("Options"), std::string::npos) << "the usage line, not the whole help";
        EXPECT_EQ(faute.stdout_text, "");
    }
}

// The sorter's own checks after reading its words end the same way: the mistake, the usage
// line, exit 2, nothing on the standard output.
TEST(Help, TheSortersMistakesAreSaidWithTheUsageLine) {
    TempDir home, rushes;
    ostravel::fondation::RunOptions options;
    options.extra_env = {{"HOME", home.path().string()}};
    struct Cas {
        std::vector<std::string> mots;
        const char* faute;
    };
    // In order: a value out of range, an unknown value, an option without the folder it needs, and
    // an option without its value. For the last, only the option's name is searched for in the
    // message.
    const Cas cas[] = {
        {{rushes.path().string(), "--workers", "0"}, "--workers doit valoir au moins 1."},
        {{rushes.path().string(), "--type", "anniversaire"}, "type de tournage inconnu : « anniversaire »."},
        {{"--apply"}, "indique le dossier de rushs (ou --undo)."},
        {{rushes.path().string(), "--workers"}, "--workers"},
    };
    for (const Cas& c : cas) {
        std::vector<std::string> commande = {test::vireline_exe().string()};
        commande.insert(commande.end(), c.mots.begin(), c.mots.end());
        const auto r = ostravel::fondation::run(commande, options);
        SCOPED_TRACE(c.faute);
        EXPECT_EQ(r.returncode, 2);
        EXPECT_NE(r.stderr_text.find(std::string(c.faute)), std::string::npos) << r.stderr_text;
        // Compares positions: the mistake has to come before the usage line.
        EXPECT_LT(r.stderr_text.find(c.faute), r.stderr_text.find("Usage : vireline DOSSIER")) << r.stderr_text;
        EXPECT_EQ(r.stdout_text, "");
    }
}

// The two copies log their name on each call, so the log tells which tools went through the bundle
// and in what order.
TEST(CarriedTools, AreFoundFirstUnlessTheVariableIsSet) {
    TempDir home, bundle, rushes;
    test::copy_to(test::sharp_moving_clip(), rushes / "a.mp4");
    fs::create_directories(bundle / "ui");
    test::write_file(bundle / "ui" / "index.html", "<html></html>");
    // Carried copies that note each use, then run the real tools.
    for (const std::string name : {"ffmpeg", "ffprobe"}) {
        fs::path tool = bundle / "bin" / name;
        // The real tool's path is written into the script when the test creates it, and "$@"
        // passes the arguments on unchanged, so the copy behaves like the tool apart from its line
        // in the log.
        test::write_file(tool, "#!/bin/sh\necho " + name + " >> '" + (home / "uses").string() + "'\nexec '" +
                                   ostravel::fondation::find_tool(name) + "' \"$@\"\n");
        ::chmod(tool.c_str(), 0755);
    }
    Sortie s =
        vireline({rushes.path().string(), "--workers", "1"}, home.path(), true,
                 {{"VIRELINE_RESSOURCES", bundle.path().string()}, {"OSTRAVEL_FFMPEG", ""}, {"OSTRAVEL_FFPROBE", ""}});
    EXPECT_EQ(s.status, 0) << s.out;
    EXPECT_NE(s.out.find("ffmpeg embarqué : " + (bundle / "bin" / "ffmpeg").string()), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("ffprobe embarqué : " + (bundle / "bin" / "ffprobe").string()), std::string::npos);
    // The duration, the score, then the tags (no image reader here).
    EXPECT_EQ(test::read_file(home / "uses"), "ffprobe\nffmpeg\nffprobe\n");

    // A variable already set wins; the line is still printed.
    fs::remove(home / "uses");
    // The first run's log was removed because the scripts append to it. This time ffmpeg's
    // variable names the real tool while ffprobe still comes from the bundle.
    Sortie kept = vireline({rushes.path().string(), "--workers", "1"}, home.path(), true,
                           {{"VIRELINE_RESSOURCES", bundle.path().string()},
                            {"OSTRAVEL_FFMPEG", ostravel::fondation::find_tool("ffmpeg")},
                            {"OSTRAVEL_FFPROBE", ""}});
    EXPECT_EQ(kept.status, 0) << kept.out;
    EXPECT_NE(kept.out.find("ffmpeg embarqué : "), std::string::npos);
    // The ffmpeg line between the two ffprobe ones is gone: that call went straight to the real
    // tool.
    EXPECT_EQ(test::read_file(home / "uses"), "ffprobe\nffprobe\n");
}

// A component fails by throwing, and its message ends up on its line. The third one must still be
// tried after the second has failed.
TEST(Diagnostic, CountsFailuresAndPrintsOneLineEach) {
    std::vector<ComposantDiagnostic> composants = {
        {"premier", [] {}},
        {"second", [] { throw std::runtime_error("bibliothèque absente"); }},
        {"troisième", [] {}},
    };
    std::ostringstream out;
    EXPECT_EQ(diagnostic({}, out, composants), 1);
    EXPECT_EQ(out.str(),
              "diagnostic OK      premier\n"
              "diagnostic ÉCHEC   second : bibliothèque absente\n"
              "diagnostic OK      troisième\n"
              "diagnostic échecs=1\n");
    // Without a failure the result is 0, against 1 above for one failure among three.
    std::ostringstream ok;
    EXPECT_EQ(diagnostic({}, ok, {{"seul", [] {}}}), 0);
}

TEST(Diagnostic, AClipCheckRunsWhenTheComponentsItNeedsLoaded) {
    const std::vector<ComposantDiagnostic> composants = {
        {"outils", [] {}},
        {"images", [] { throw std::runtime_error("téléchargement impossible"); }},
    };
    // The third member lists the components a check needs: transcription needs only outils, which
    // loaded, so it runs despite the failure of images. visages lists none and is held back by
    // that failure; were it run, its exception would change the report.
    const std::vector<VerificationClip> verifications = {
        {"transcription", [](const std::string& f) { return "transcription de " + f; }, {"outils"}},
        {"visages", [](const std::string&) -> std::string { throw std::logic_error("jamais lancée"); }},
    };
    std::ostringstream out;
    // The clip need not exist, since the lambdas only use its name. The total stays at 1: a check
    // not done is not added to the failures.
    EXPECT_EQ(diagnostic({"clip.mp4"}, out, composants, verifications), 1);
    EXPECT_EQ(out.str(),
              "diagnostic OK      outils\n"
              "diagnostic ÉCHEC   images : téléchargement impossible\n"
              "diagnostic transcription de clip.mp4\n"
              "diagnostic NON FAIT  visages : en échec plus haut : « images »\n"
              "diagnostic échecs=1\n");
}

TEST(Dispatch, NoArgumentWithoutDisplayFallsBackToTheDialogs) {
    // No display at all: the window cannot open, the dialogs take over and, having no screen
    // either, report that their folder picker cannot be shown.
    TempDir home;
    // Run with captured output, so that the window's message and the dialogs' both come back in
    // s.out.
    Sortie s = vireline({}, home.path(), true, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.out.find("les dialogues prennent le relais"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("Impossible d'ouvrir le sélecteur de dossier."), std::string::npos) << s.out;
}

}  // namespace
}  // namespace vireline::app
