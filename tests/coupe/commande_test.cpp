// The command-line entry and the diagnostic component of the trimming.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "app/commande_decouper.h"
#include "app/commandes.h"
#include "app/diagnostic.h"
#include "ostravel/beat/media_info.h"
#include "ostravel/coupe/decouper.h"
#include "ostravel/coupe/verification.h"
#include "ostravel/fondation/ffmpeg.h"
#include "plans_generes.h"
#include "support/temp_dir.h"

namespace vireline::app {
namespace {

namespace coupe = ostravel::coupe;

// What one run of the command leaves behind: its exit code and the text of both streams.
struct Sortie {
    int code;
    std::string out, err;
};

// Runs the command inside the test process with string streams in place of the console, so a test
// can check code, output and errors without starting the executable.
Sortie lancer(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = commande_decouper(args, out, err);
    return {code, out.str(), err.str()};
}

// The final newline does not produce an empty last element, so the size of the result is the
// number of printed lines.
std::vector<std::string> lignes(const std::string& texte) {
    std::vector<std::string> r;
    std::istringstream in(texte);
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
}

// Rebuilds the printed number format apart from the code under test: two decimals and a comma, so
// 8.5 gives "8,50".
std::string virgule(double v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.2f", v);
    std::string s = t;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

TEST(CommandeDecouper, IsRegistered) {
    const auto& entrees = entrees_commande();
    EXPECT_TRUE(std::any_of(entrees.begin(), entrees.end(), [](const auto& e) { return e.option == "--decouper"; }));
}

TEST(CommandeDecouper, PiecesAndOffcutsInTheOrderOfTheClip) {
    coupe::Decoupe d;
    d.morceaux = {{2.0, 4.0}, {6.0, 8.5}};
    // In the order the rules removed them.
    d.chutes = {
        {{4.0, 6.0}, coupe::RAISON_FILE}, {{0.0, 2.0}, coupe::RAISON_BOUTS}, {{8.5, 10.0}, coupe::RAISON_BOUTS}};
    // The offcut from 0 to 2 is second in the list but must be printed first: pieces and offcuts
    // are merged by start time, whatever order the rules left them in.
    EXPECT_EQ(lignes_decoupe(d), (std::vector<std::string>{
                                     "Chute : 0,00 → 2,00 (Début ou fin ratés)",
                                     "Gardé : 2,00 → 4,00",
                                     "Chute : 4,00 → 6,00 (Image filée)",
                                     "Gardé : 6,00 → 8,50",
                                     "Chute : 8,50 → 10,00 (Début ou fin ratés)",
                                 }));
}

TEST(CommandeDecouper, PrintsKeptPiecesAndOffcutsWithReasons) {
    const auto clip = test::plan_bouts_flous();
    const Sortie s = lancer({clip.string()});
    ASSERT_EQ(s.code, 0) << s.err;
    // The expected cut is computed directly from the same clip and its probed duration, so the
    // test follows the rules when their thresholds change and checks only what the command prints.
    const auto attendu = coupe::decouper_plan(clip.string(), ostravel::beat::probe_duration(clip.string()));
    const auto l = lignes(s.out);
    ASSERT_EQ(l.size(), attendu.morceaux.size() + attendu.chutes.size()) << s.out;
    EXPECT_EQ(l, lignes_decoupe(attendu));
    // Comparing with lignes_decoupe alone would let a formatting mistake pass on both sides. The
    // pattern and the lines rebuilt with virgule below pin the format independently.
    const std::regex forme(R"((Gardé : \d+,\d\d → \d+,\d\d)|(Chute : \d+,\d\d → \d+,\d\d \(.+\)))");
    for (const auto& ligne : l) {
        EXPECT_TRUE(std::regex_match(ligne, forme)) << ligne;
    }
    for (const auto& m : attendu.morceaux) {
        EXPECT_NE(std::find(l.begin(), l.end(), "Gardé : " + virgule(m.debut) + " → " + virgule(m.fin)), l.end());
    }
    for (const auto& c : attendu.chutes) {
        EXPECT_NE(
            std::find(l.begin(), l.end(),
                      "Chute : " + virgule(c.morceau.debut) + " → " + virgule(c.morceau.fin) + " (" + c.raison + ")"),
            l.end());
    }
    // Makes sure the blurred ends of this clip really produced an offcut; with none, the loop over
    // offcuts would pass without checking anything.
    EXPECT_NE(s.out.find("(Début ou fin ratés)"), std::string::npos);
}

// Goes through a real process, which also covers the dispatch of --decouper and the exit code seen
// by a shell.
TEST(CommandeDecouper, TheExecutablePrintsTheSameLines) {
    const auto clip = test::plan_bouts_flous();
    test::TempDir home;
    ostravel::fondation::RunOptions options;
    options.extra_env["HOME"] = home.path().string();  // the journal goes there
    const auto r = ostravel::fondation::run({test::vireline_exe().string(), "--decouper", clip.string()}, options);
    ASSERT_EQ(r.returncode, 0) << r.stderr_text;
    // The journal's start banner comes first on the console; the pieces follow.
    EXPECT_TRUE(r.stdout_text.ends_with(lancer({clip.string()}).out)) << r.stdout_text;
    EXPECT_NE(r.stdout_text.find("Gardé : "), std::string::npos) << r.stdout_text;
    // Without a clip the run must stop with code 2 and put the usage text on the error stream.
    const auto sans_clip = ostravel::fondation::run({test::vireline_exe().string(), "--decouper"}, options);
    EXPECT_EQ(sans_clip.returncode, 2);
    EXPECT_NE(sans_clip.stderr_text.find("Usage : vireline --decouper"), std::string::npos) << sans_clip.stderr_text;
}

TEST(CommandeDecouper, FlagsReachTheRules) {
    const auto clip = test::plan_broll_fixe();
    // The flag comes before the clip here and after it below, so both orders have to be accepted.
    const Sortie broll = lancer({"--broll", clip.string()});
    ASSERT_EQ(broll.code, 0) << broll.err;
    EXPECT_NE(broll.out.find("(Plan fixe trop long (moitié retirée))"), std::string::npos) << broll.out;
    // With both flags given, --parole prevails: the offcut that --broll alone takes from this same
    // clip must disappear.
    const Sortie parole = lancer({clip.string(), "--broll", "--parole"});
    ASSERT_EQ(parole.code, 0) << parole.err;
    EXPECT_EQ(parole.out.find("Chute"), std::string::npos) << "a speech only loses failed ends\n" << parole.out;
}

TEST(CommandeDecouper, UsageAndFileErrors) {
    test::TempDir dir;
    test::write_file(dir / "texte.mp4", "pas une vidéo");
    struct Cas {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // Code 2 marks a mistake in the arguments, code 1 a clip that is absent or cannot be cut.
    // Scripts can tell the two apart, so a new error needs to join the right group.
    const Cas cas[] = {
        {{}, 2, "Indique le clip"},
        {{"--vite", "a.mp4"}, 2, "Argument inattendu : --vite"},
        {{"a.mp4", "b.mp4"}, 2, "Argument inattendu : b.mp4"},
        {{(dir / "absent.mp4").string()}, 1, "Fichier introuvable"},
        {{(dir / "texte.mp4").string()}, 1, "Découpe impossible"},
    };
    for (const auto& c : cas) {
        const Sortie s = lancer(c.args);
        EXPECT_EQ(s.code, c.code) << s.err;
        EXPECT_NE(s.err.find(c.message), std::string::npos) << s.err;
        // Errors go to the error stream only; a caller reading standard output never receives a
        // partial cut.
        EXPECT_TRUE(s.out.empty());
    }
}

TEST(DiagnosticDecoupe, PassesHereAndIsListed) {
    const auto composants = composants_diagnostic();
    const auto it = std::find_if(composants.begin(), composants.end(),
                                 [](const auto& c) { return c.nom.find("découpe") != std::string::npos; });
    // Fatal on purpose: the next line dereferences the iterator.
    ASSERT_NE(it, composants.end());
    // A diagnostic component reports its failure by throwing from charger, so returning normally
    // means that the check passed.
    EXPECT_NO_THROW(it->charger());
}

TEST(DiagnosticDecoupe, FailsOnAnFfmpegWithoutBlurdetect) {
    // An ffmpeg older than 5 has no blurdetect: every shot would silently be kept whole.
    test::TempDir dir;
    const auto faux = dir / "ffmpeg";
    test::write_file(faux,
                     "#!/bin/sh\necho ' ... signalstats      V->V       Generate statistics.'\n"
                     "echo ' ... metadata V->V x'\necho ' ... split V->N x'\necho ' ... fps V->V x'\n"
                     "echo ' ... scale V->V x'\necho ' ... format V->V x'\n");
    ::chmod(faux.c_str(), 0755);
    const char* ancien = std::getenv("OSTRAVEL_FFMPEG");
    // The value is copied before setenv, which may invalidate the pointer returned by getenv.
    // Afterwards the pointer serves only to tell whether the variable existed.
    const std::string sauve = ancien ? ancien : "";
    ::setenv("OSTRAVEL_FFMPEG", faux.c_str(), 1);
    try {
        coupe::verifier_decoupe();
        // ADD_FAILURE records the failure without leaving the function, so the environment is
        // still restored below.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("blurdetect"), std::string::npos) << e.what();
    }
    // A variable that was not set has to be removed again rather than set to an empty value, or
    // later tests in this process would see a different environment.
    if (ancien) {
        ::setenv("OSTRAVEL_FFMPEG", sauve.c_str(), 1);
    } else {
        ::unsetenv("OSTRAVEL_FFMPEG");
    }
}

}  // namespace
}  // namespace vireline::app
