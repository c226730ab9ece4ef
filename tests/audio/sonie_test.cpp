// Our loudness measurement against the EBU Tech 3341 cases, generated here, in stereo and in
// mono: a mono file reads as Resolve plays it on a stereo bus (dual mono), 3 LU above what the
// meter gives of the lone channel.

#include <gtest/gtest.h>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/sonie.h"
#include "signaux.h"
#include "support/locale_virgule.h"

namespace vireline::ostravel::fondation {
namespace {

struct CasEbu {
    const char* nom;
    std::vector<std::pair<double, double>> segments;  // dBFS, seconds
    double attendu_lufs;
};

const std::vector<CasEbu>& cas_ebu() {
    static const std::vector<CasEbu> cas = {
        {"1_sinus_-23", {{-23, 20}}, -23.0},
        {"2_sinus_-33", {{-33, 20}}, -33.0},
        {"3_-36_-23_-36", {{-36, 10}, {-23, 60}, {-36, 10}}, -23.0},
        {"4_-72_-36_-23_-36_-72", {{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}}, -23.0},
        {"5_-26_-20_-26", {{-26, 20}, {-20, 20.1}, {-26, 20}}, -23.0},
    };
    return cas;
}

TEST(Sonie, EbuTestSignalsWithinATenthOfALoudnessUnitInStereoAndInMono) {
    for (const auto& c : cas_ebu()) {
        for (int canaux : {2, 1}) {
            SCOPED_TRACE(std::string(c.nom) + (canaux == 1 ? " mono" : " stereo"));
            const auto fichier = test::sinus_par_segments(std::string("ebu_") + c.nom + "_" + std::to_string(canaux),
                                                          c.segments, canaux);
            auto l = mesurer_sonie(fichier, 0, 0);
            ASSERT_TRUE(l.has_value());
            EXPECT_NEAR(*l, c.attendu_lufs, 0.1);
        }
    }
}

// Why the rule: the meter alone reads a mono file as one channel, 3 LU under the same sound
// sent to both sides of a stereo bus.
TEST(Sonie, MonoIsMeasuredAsDualMonoNotAsTheLoneChannel) {
    const auto mono = test::sinus_par_segments("ebu_1_sinus_-23_1", {{-23, 20}}, 1);
    auto args = arguments_ebur128(mono, 0, 0);
    for (auto& a : args)
        if (a.find("dualmono=true") != std::string::npos) a.replace(a.find("dualmono=true"), 13, "dualmono=false");
    args.insert(args.begin(), find_tool("ffmpeg"));
    const RunResult brut = run(args);
    auto seul = lire_sonie_integree(brut.stdout_text, brut.stderr_text);
    ASSERT_TRUE(seul.has_value());
    EXPECT_NEAR(*seul, -26.0, 0.1);
    EXPECT_NEAR(*mesurer_sonie(mono, 0, 0) - *seul, 3.01, 0.05);
}

// A span of a file is measured, not the whole: the loud middle of case 3 alone.
TEST(Sonie, OnlyTheAskedSpanIsMeasured) {
    const auto f = test::sinus_par_segments("ebu_3_-36_-23_-36_2", {{-36, 10}, {-23, 60}, {-36, 10}}, 2);
    EXPECT_NEAR(*mesurer_sonie(f, 0, 9.5), -36.0, 0.1);
    EXPECT_NEAR(*mesurer_sonie(f, 12.0, 20.0), -23.0, 0.1);
    EXPECT_NEAR(*mesurer_sonie(f, 71.0, 0), -36.0, 0.1);  // to the end
}

TEST(Sonie, SilenceAndMissingFilesGiveNoLoudness) {
    const auto silence = test::generated_media(
        "silence_3s.wav", {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "3", "-c:a", "pcm_s16le"});
    EXPECT_FALSE(mesurer_sonie(silence, 0, 0).has_value());
    EXPECT_FALSE(mesurer_sonie("/nulle/part/absent.wav", 0, 2).has_value());
}

// Numbers written for ffmpeg and read from it keep a dot under a decimal-comma locale.
TEST(Sonie, ArgumentsAndReadingIgnoreTheLocale) {
    test::LocaleVirgule virgule;
    const auto args = arguments_ebur128("/x/y.wav", 1.5, 2.25);
    EXPECT_NE(std::find(args.begin(), args.end(), "1.500"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "2.250"), args.end());
    EXPECT_EQ(lire_sonie_integree("lavfi.r128.I=-41.000\nlavfi.r128.I=-23.062\n", ""), -23.062);
    EXPECT_EQ(lire_sonie_integree("", "Summary:\n\n  Integrated loudness:\n    I:         -22.5 LUFS\n"), -22.5);
    EXPECT_FALSE(lire_sonie_integree("", "  Integrated loudness:\n    I:   nan LUFS\n").has_value());
    EXPECT_FALSE(lire_sonie_integree("lavfi.r128.I=abc\n", "").has_value());
    const auto f = test::sinus_par_segments("ebu_1_sinus_-23_2", {{-23, 20}}, 2);
    EXPECT_NEAR(*mesurer_sonie(f, 2.5, 10.0), -23.0, 0.1);
}

TEST(Sonie, PiecesTakenTogetherWeighByDuration) {
    EXPECT_NEAR(*sonie_ensemble({{-20, 10}, {-20, 30}}), -20.0, 1e-9);
    // Equal lengths at -20 and -30: the mean energy, 2.6 LU under the louder.
    EXPECT_NEAR(*sonie_ensemble({{-20, 10}, {-30, 10}}), -22.596, 0.001);
    EXPECT_FALSE(sonie_ensemble({}).has_value());
    EXPECT_FALSE(sonie_ensemble({{-20, 0}}).has_value());
}

}  // namespace
}  // namespace vireline::ostravel::fondation
