// The two command-line entries, --tempo and --synchro, and the diagnostic component.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/commande_synchro.h"
#include "app/commande_tempo.h"
#include "app/commandes.h"
#include "app/diagnostic.h"
#include "ostravel/fondation/ffmpeg.h"
#include "support/media.h"
#include "support/musique_synthetique.h"
#include "support/temp_dir.h"

namespace vireline::app {
namespace {

// Runs the --tempo and --synchro commands on audio generated with ffmpeg and checks their exit
// status, standard output and error output. Most cases call the command function directly with
// string streams in place of the console, then split the captured text into lines and match each
// against its expected format. One case starts the real executable instead, which also covers what
// surrounds the command there. The last case looks up the command entries and the diagnostic
// component in their registries. Status 0 means success, 1 a file that could not be processed, 2 a
// bad command line.
struct Sortie {
    int status = 0;
    std::string out, err;
};

template <typename F>
Sortie lancer(F commande, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Sortie s;
    s.status = commande(args, out, err);
    s.out = out.str();
    s.err = err.str();
    return s;
}

// A final newline adds no extra entry, while a blank line in the middle is kept as an empty
// string. Empty text gives an empty vector, so check the status or the size before indexing.
std::vector<std::string> lignes(const std::string& text) {
    std::vector<std::string> l;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) l.push_back(line);
    return l;
}

std::filesystem::path musique_128() {
    test::MotifBatterie m;
    m.nom = "bpm128";
    m.bpm = 128;
    return test::generated_media(m.nom + ".wav", m.arguments_ffmpeg());
}

TEST(CommandeTempo, TempoPhaseThenOneBeatPerLine) {
    const Sortie s = lancer(commande_tempo, {musique_128().string()});
    ASSERT_EQ(s.status, 0) << s.err;
    const auto l = lignes(s.out);
    // Must stay an ASSERT: the lines below index l[0] and l[1].
    ASSERT_GT(l.size(), 50u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l[0], m, std::regex(R"(tempo (\d+\.\d\d) BPM)"))) << l[0];
    EXPECT_NEAR(std::stod(m[1]), 128.0, 1.0);
    EXPECT_TRUE(std::regex_match(l[1], std::regex(R"(premier temps de mesure [0-3])"))) << l[1];
    const std::regex seconds(R"(\d+\.\d{3})");
    // Starts below zero so that a first beat printed as 0.000 passes the strict comparison. Two
    // beats printed with the same millisecond would fail it.
    double previous = -1.0;
    for (std::size_t i = 2; i < l.size(); ++i) {
        ASSERT_TRUE(std::regex_match(l[i], seconds)) << l[i];
        EXPECT_GT(std::stod(l[i]), previous);
        previous = std::stod(l[i]);
    }
}

TEST(CommandeTempo, GivenTempoAndRange) {
    // 64 is half the tempo found above without options, so this output shows that the given value
    // replaces the estimate.
    const Sortie given = lancer(commande_tempo, {musique_128().string(), "--bpm", "64"});
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(lignes(given.out)[0], "tempo 64.00 BPM");
    // The range leaves out 128 but holds its half, 64. Only the first eight characters are
    // compared, so any decimals after 64 pass.
    const Sortie range = lancer(commande_tempo, {musique_128().string(), "--min-bpm", "50", "--max-bpm", "100"});
    ASSERT_EQ(range.status, 0) << range.err;
    EXPECT_EQ(lignes(range.out)[0].substr(0, 8), "tempo 64");
}

TEST(CommandeTempo, ErrorsGoToTheErrorStream) {
    const Sortie none = lancer(commande_tempo, {});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("Usage : vireline --tempo FICHIER"), std::string::npos);
    EXPECT_TRUE(none.out.empty());
    // A minimum above the maximum is a usage error (2), not a decoding failure (1), although this
    // test never creates a.wav.
    EXPECT_EQ(lancer(commande_tempo, {"a.wav", "--min-bpm", "150", "--max-bpm", "100"}).status, 2);
    test::TempDir dir;
    test::write_file(dir / "faux.wav", "rien");
    const Sortie bad = lancer(commande_tempo, {(dir / "faux.wav").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("ffmpeg n'a pas pu décoder l'audio de"), std::string::npos);
    EXPECT_TRUE(bad.out.empty());
}

TEST(CommandeSynchro, OneLinePerFileWithSignedOffsetAndScore) {
    // The reference is a drum pattern over a drifting noise; the "camera" started 4.236 s
    // later, and another file is unrelated noise.
    test::MotifBatterie m;
    m.nom = "synchro_cli";
    m.bpm = 118;
    m.duree_s = 45;
    // A perfectly regular pattern at 118 BPM would resemble itself at every shift of 60/118 =
    // 0.508 s. The accents and the gap from 20 to 27 s help tell one shift from another.
    m.cycle_accent = 4;
    m.kick_faible = 0.6;
    m.coupure_debut_s = 20;
    m.coupure_fin_s = 27;
    const auto drums = test::generated_media("synchro_cli_batterie.wav", m.arguments_ffmpeg());
    // The noise gain swings between 0.1 and 1.0, as the inner sum runs from 0 to 1. Without
    // eval=frame ffmpeg would compute the volume only once, and normalize=0 keeps amix from
    // scaling the inputs down.
    const auto reference = test::generated_media(
        "synchro_cli_ref.wav",
        {"-i", drums.string(), "-f", "lavfi", "-i",
         "anoisesrc=d=45:c=pink:r=44100:a=0.2:seed=5,volume='0.1+0.9*pow(0.5+0.3*sin(2*PI*t/11.3)+0.2*sin(2*PI*t/4.1),2)'"
         ":eval=frame",
         "-filter_complex", "[0:a][1:a]amix=inputs=2:normalize=0[a]", "-map", "[a]", "-c:a", "pcm_s16le"});
    // asetpts brings the trimmed sound back to time zero, so the offset can only be found from the
    // content. The low-pass keeps the file from being a plain copy of the reference.
    const auto late = test::generated_media(
        "synchro_cli_cam.wav", {"-i", reference.string(), "-af",
                                "atrim=start=4.236,asetpts=PTS-STARTPTS,lowpass=f=3000", "-c:a", "pcm_s16le"});
    const auto noise = test::generated_media(
        "synchro_cli_bruit.wav",
        {"-f", "lavfi", "-i", "anoisesrc=d=30:c=brown:r=44100:a=0.3:seed=8", "-c:a", "pcm_s16le"});

    const Sortie s = lancer(commande_synchro, {reference.string(), late.string(), noise.string()});
    ASSERT_EQ(s.status, 0) << s.err;
    const auto l = lignes(s.out);
    // Three files give two lines: the reference has none of its own.
    ASSERT_EQ(l.size(), 2u);
    std::smatch m1;
    ASSERT_TRUE(std::regex_match(l[0], m1, std::regex(R"(([+-]\d+\.\d{3}) s  score (\d\.\d\d)  (.*))"))) << l[0];
    EXPECT_NEAR(std::stod(m1[1]), 4.236, 0.011);
    EXPECT_EQ(m1[1].str().front(), '+');
    EXPECT_GT(std::stod(m1[2]), 0.6);
    EXPECT_EQ(m1[3].str(), late.string());
    // An unreliable match still gets its line and leaves the status at 0, unlike a file that
    // cannot be read.
    EXPECT_NE(l[1].find("(non fiable : à placer à la main)"), std::string::npos) << l[1];
    EXPECT_NE(l[1].find(noise.string()), std::string::npos);
}

TEST(CommandeSynchro, UsageAndUnreadableFiles) {
    const Sortie none = lancer(commande_synchro, {"ref.wav"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("Usage : vireline --synchro REFERENCE FICHIER..."), std::string::npos);
    // Without a readable reference nothing can be compared, so standard output stays empty.
    const Sortie missing = lancer(commande_synchro, {"/nonexistent/ref.wav", "/nonexistent/cam.mov"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("ffmpeg n'a pas pu lire l'audio de /nonexistent/ref.wav"), std::string::npos);
    EXPECT_TRUE(missing.out.empty());

    // One unreadable camera stops nothing else: the readable one is synchronised, the other said.
    const auto reference = test::generated_media(
        "synchro_cli_bruit.wav",
        {"-f", "lavfi", "-i", "anoisesrc=d=30:c=brown:r=44100:a=0.3:seed=8", "-c:a", "pcm_s16le"});
    const auto late = test::generated_media(
        "synchro_cli_bruit_tard.wav",
        {"-i", reference.string(), "-af", "atrim=start=2,asetpts=PTS-STARTPTS", "-c:a", "pcm_s16le"});
    // The unreadable file comes before the good one, so the second line proves that the command
    // went on after the failure.
    const Sortie partial = lancer(commande_synchro, {reference.string(), "/nonexistent/cam.mov", late.string()});
    EXPECT_EQ(partial.status, 1) << "a file was left out";
    const auto l = lignes(partial.out);
    ASSERT_EQ(l.size(), 2u) << partial.out << partial.err;
    // rfind with position 0 tests the start of the line only; the reason after the parenthesis is
    // left free.
    EXPECT_EQ(l[0].rfind("non synchronisé  /nonexistent/cam.mov  (", 0), 0u) << l[0];
    EXPECT_TRUE(std::regex_match(l[1], std::regex(R"(\+2\.0\d\d s  score \d\.\d\d  .*synchro_cli_bruit_tard\.wav.*)")))
        << l[1];
}

TEST(CommandeTempo, FromTheExecutable) {
    const auto result = ostravel::fondation::run({test::vireline_exe().string(), "--tempo", musique_128().string()});
    ASSERT_EQ(result.returncode, 0) << result.stderr_text;
    // The answer alone on the standard output, from its first line: the journal's banner and
    // the carried tools' lines go to the error output.
    const auto l = lignes(result.stdout_text);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(result.stdout_text.rfind("tempo ", 0), 0u) << result.stdout_text;
    const auto tempo = l.begin();
    EXPECT_NE(result.stderr_text.find("démarrage ==="), std::string::npos) << result.stderr_text;
    EXPECT_EQ(tempo->substr(0, 9), "tempo 128");
    // Guards the read of the third line, the first beat, which follows the tempo and the bar
    // phase.
    ASSERT_LT(tempo + 2, l.end());
    EXPECT_TRUE(std::regex_match(*(tempo + 2), std::regex(R"(\d+\.\d{3})")));
}

TEST(Registres, EntriesAndDiagnosticComponent) {
    const auto& entrees = entrees_commande();
    for (const char* option : {"--tempo", "--synchro"}) {
        // Exactly one: 0 would be a missing entry, 2 a duplicate.
        EXPECT_EQ(std::count_if(entrees.begin(), entrees.end(), [&](const auto& e) { return e.option == option; }), 1)
            << option;
    }
    const auto composants = composants_diagnostic();
    auto it =
        std::find_if(composants.begin(), composants.end(), [](const auto& c) { return c.nom == "détection du tempo"; });
    ASSERT_NE(it, composants.end());
    EXPECT_NO_THROW(it->charger());
}

}  // namespace
}  // namespace vireline::app
