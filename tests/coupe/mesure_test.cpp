/*
 * Checks the measuring step that runs ffmpeg once per clip and turns its output into a list of
 * samples. The first tests fix the exact command line, the next ones feed a hand-written log to
 * the parser, and the last ones measure generated clips. One decode serves two outputs: blur,
 * brightness and change are printed in the log, while small grey frames go to standard output for
 * the slide. Values found in the log are paired by position, so their order and count matter.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "ostravel/coupe/decouper.h"
#include "ostravel/coupe/mesure.h"
#include "ostravel/fondation/ffmpeg.h"
#include "plans_generes.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::coupe {
namespace {

using Args = std::vector<std::string>;

// Both branches come after the same fps filter, which is what lets the nth grey frame be matched
// with the nth printed statistics.
const std::string GRAPHE =
    "[0:v]fps=4.0,scale=480:-2,split[a][b];[a]blurdetect,signalstats,metadata=print[m];[b]scale=160:-2,format=gray[g]";
// The measured branch goes to the null muxer, since only the text it prints matters; the grey
// frames take standard output, so nothing else may be written there.
const Args SORTIES = {"-map", "[m]", "-f", "null", "-", "-map", "[g]", "-f", "rawvideo", "pipe:1"};

Args attendu(Args debut, const std::string& graphe = GRAPHE) {
    debut.insert(debut.end(), {"-an", "-filter_complex", graphe});
    debut.insert(debut.end(), SORTIES.begin(), SORTIES.end());
    return debut;
}

TEST(ProfilArguments, ExactCommandForAWholeClip) {
    // The space in the path needs no quoting, as the path is a single element of the argument
    // list.
    EXPECT_EQ(profil_arguments("/a b/clip.MOV"), attendu({"-hide_banner", "-loglevel", "info", "-i", "/a b/clip.MOV"}));
}

TEST(ProfilArguments, StartAndLengthOnlyWhenGivenAndNotZero) {
    // Times are cut to two decimals, 1.234 becoming "1.23". Both options stand before -i and so
    // apply to the input: ffmpeg seeks there instead of decoding everything before the start.
    EXPECT_EQ(profil_arguments("c.mp4", 1.234, 2.0),
              attendu({"-hide_banner", "-loglevel", "info", "-ss", "1.23", "-t", "2.00", "-i", "c.mp4"}));
    // A start or length of zero means not given, so a zero length measures the whole clip rather
    // than nothing.
    EXPECT_EQ(profil_arguments("c.mp4", 0.0, 0.0), profil_arguments("c.mp4"));
    const std::string graphe_lent =
        "[0:v]fps=2.5,scale=480:-2,split[a][b];[a]blurdetect,signalstats,metadata=print[m];[b]scale=160:-2,format=gray[g]";
    EXPECT_EQ(profil_arguments("c.mp4", 0.0, std::nullopt, 2.5),
              attendu({"-hide_banner", "-loglevel", "info", "-i", "c.mp4"}, graphe_lent));
}

// What metadata=print writes, progress lines joined to the next line by a carriage return.
std::string journal_ffmpeg() {
    // The third frame has a blur value but no brightness or change, and the closing "blur mean"
    // line must not be taken for a fourth blur value.
    return "Stream mapping:\n"
           "[Parsed_metadata_5 @ 0x1] frame:0    pts:0       pts_time:0\n"
           "[Parsed_metadata_5 @ 0x1] lavfi.blur=5.5\n"
           "[Parsed_metadata_5 @ 0x1] lavfi.signalstats.YAVG=125.25\n"
           "[Parsed_metadata_5 @ 0x1] lavfi.signalstats.YDIF=0\n"
           "frame=    1 fps=0.0 q=-0.0 size=N/A time=00:00:00.25 speed=21x    \r"
           "[Parsed_metadata_5 @ 0x1] frame:1    pts:1       pts_time:0.25\n"
           "[Parsed_metadata_5 @ 0x1] lavfi.blur=1.5e+01\n"
           "[Parsed_metadata_5 @ 0x1] lavfi.signalstats.YAVG=99\n"
           "[Parsed_metadata_5 @ 0x1] lavfi.signalstats.YDIF=4.5\n"
           "[Parsed_metadata_5 @ 0x1] frame:2    pts:2       pts_time:0.5\n"
           "[Parsed_metadata_5 @ 0x1] lavfi.blur=7\n"
           "[Parsed_blurdetect_3 @ 0x1] blur mean: 9.1\n";
}

TEST(LireMesures, ValuesInOrderWithDefaultsForShortLists) {
    const auto mesures = lire_mesures(journal_ffmpeg(), 10.0);
    ASSERT_EQ(mesures.size(), 3u);
    // The offset of 10 is added to each time in the log, because ffmpeg counts from the start of
    // the piece and not of the clip.
    EXPECT_DOUBLE_EQ(mesures[0].temps, 10.0);
    EXPECT_DOUBLE_EQ(mesures[1].temps, 10.25);
    EXPECT_DOUBLE_EQ(mesures[2].temps, 10.5);
    // Written as 1.5e+01 in the log, so the exponent has to be read; stopping at the letter would
    // give 1.5.
    EXPECT_DOUBLE_EQ(mesures[1].flou, 15.0);
    EXPECT_DOUBLE_EQ(mesures[1].mouvement, 4.5);
    EXPECT_DOUBLE_EQ(mesures[1].luminance, 99.0);
    EXPECT_DOUBLE_EQ(mesures[2].flou, 7.0);
    EXPECT_DOUBLE_EQ(mesures[2].mouvement, 0.0);    // change list too short
    EXPECT_DOUBLE_EQ(mesures[2].luminance, 128.0);  // brightness missing
    for (const auto& m : mesures) EXPECT_EQ(vitesse(m), 0.0);
}

TEST(LireMesures, LineByLineReadsTheSameAsTheWholeText) {
    LecteurMesures lecteur;
    const std::string texte = journal_ffmpeg();
    std::size_t debut = 0;
    for (std::size_t i = 0; i < texte.size(); ++i) {
        // Both characters end a line. Cutting only at newlines would leave the progress text glued
        // to the start of the second frame.
        if (texte[i] == '\n' || texte[i] == '\r') {
            lecteur.lire(std::string_view(texte).substr(debut, i - debut));
            debut = i + 1;
        }
    }
    const auto par_lignes = lecteur.mesures();
    // Read without an offset, as the line reader is given none either.
    const auto en_bloc = lire_mesures(texte);
    ASSERT_EQ(par_lignes.size(), en_bloc.size());
    for (std::size_t i = 0; i < en_bloc.size(); ++i) {
        EXPECT_EQ(par_lignes[i].temps, en_bloc[i].temps);
        EXPECT_EQ(par_lignes[i].flou, en_bloc[i].flou);
        EXPECT_EQ(par_lignes[i].luminance, en_bloc[i].luminance);
    }
}

TEST(LireMesures, CountIsTheSmallerOfTimesAndBlurAndZeroWithoutBlur) {
    struct Cas {
        std::string texte;
        std::size_t n;
    };
    // A sample needs both a time and a blur value, so surplus entries on either side are dropped:
    // three times with two blurs give 2, and two times without blur give 0. The last row shows
    // that signs, exponents and the order of the two fields do not matter.
    const Cas cas[] = {
        {"pts_time:0 pts_time:0.25 pts_time:0.5 lavfi.blur=1 lavfi.blur=2", 2},
        {"pts_time:0 lavfi.blur=1 lavfi.blur=2", 1},
        {"pts_time:0 pts_time:1 lavfi.signalstats.YAVG=3", 0},
        {"", 0},
        {"lavfi.blur=-2.5E-1 pts_time:+3", 1},
    };
    for (const auto& c : cas) EXPECT_EQ(lire_mesures(c.texte).size(), c.n) << c.texte;
    EXPECT_DOUBLE_EQ(lire_mesures("lavfi.blur=-2.5E-1 pts_time:+3")[0].flou, -0.25);
}

TEST(Vitesse, LengthOfTheSlide) {
    Mesure m;
    m.vx = -0.3;
    m.vy = 0.4;
    EXPECT_DOUBLE_EQ(vitesse(m), 0.5);
}

TEST(Profil, TenSecondClipGivesFourMeasurementsASecond) {
    const auto clip = test::plan_fixe();
    const auto mesures = profil(clip.string());
    // Ten seconds at 4 samples per second make 40; one more or less is allowed for rounding at the
    // ends of the clip.
    ASSERT_GE(mesures.size(), 39u);
    ASSERT_LE(mesures.size(), 41u);
    for (std::size_t i = 0; i < mesures.size(); ++i) {
        EXPECT_NEAR(mesures[i].temps, 0.25 * static_cast<double>(i), 0.01) << i;
        EXPECT_GT(mesures[i].flou, 0.0);
        EXPECT_GT(mesures[i].luminance, 16.0);
        EXPECT_LT(vitesse(mesures[i]), 0.03) << "still camera, t=" << mesures[i].temps;
    }
    EXPECT_GT(mesures[5].mouvement, 0.0);  // grain changes every frame
}

TEST(Profil, PieceOfAClipCarriesItsStartOffset) {
    const auto clip = test::plan_fixe();
    const auto mesures = profil(clip.string(), 2.0, 3.0);
    ASSERT_GE(mesures.size(), 11u);
    ASSERT_LE(mesures.size(), 13u);
    EXPECT_NEAR(mesures.front().temps, 2.0, 0.01);
    // Three seconds give about 12 samples, the last one at 2 + 11 × 0.25 = 4.75.
    EXPECT_NEAR(mesures.back().temps, 4.75, 0.3);

    // The grey frames stop with the statistics, so the slide is still measured on a piece.
    const auto glissement = profil(test::plan_glissant().string(), 1.0, 2.0);
    ASSERT_GE(glissement.size(), 7u);
    ASSERT_LE(glissement.size(), 9u);
    // 6.25 px between samples at 160 px: each reads 6 or 7 px.
    for (std::size_t i = 1; i < glissement.size(); ++i) {
        // 6 pixels give 0.15 and 7 give 0.175 widths per second. The expected value is the middle,
        // 0.1625, and the margin of just over half a pixel admits both readings and no other.
        EXPECT_NEAR(glissement[i].vx, -6.5 / 160.0 * 4.0, 0.51 / 160.0 * 4.0) << glissement[i].temps;
    }
}

TEST(Profil, NoVideoOrUnreadableFileGivesNothing) {
    test::TempDir dir;
    test::write_file(dir / "faux.mp4", "ceci n'est pas une vidéo");
    // Three different failures, no picture, unreadable content and no file, all end in an empty
    // list and not in an exception. Callers have to treat an empty result as "not measured".
    for (const auto& chemin : {test::audio_only_mov(2.0), dir / "faux.mp4", dir / "absent.mp4"}) {
        EXPECT_TRUE(profil(chemin.string()).empty()) << chemin;
    }
}

// Restores an environment variable when the test ends.
class VariableTemporaire {
public:
    // Only the pointer to the name is kept, so it must outlive the object, as string literals do.
    // The old value is copied before it is overwritten.
    VariableTemporaire(const char* nom, const std::string& valeur) : nom_(nom) {
        if (const char* v = std::getenv(nom)) ancienne_ = v;
        ::setenv(nom, valeur.c_str(), 1);
    }
    ~VariableTemporaire() {
        if (ancienne_) {
            ::setenv(nom_, ancienne_->c_str(), 1);
        } else {
            ::unsetenv(nom_);
        }
    }

private:
    const char* nom_;
    // Empty when the variable did not exist, which the destructor answers by removing it instead
    // of setting it.
    std::optional<std::string> ancienne_;
};

TEST(Profil, MissingFfmpegRaisesButShortShotsNeedNoMeasurement) {
    // Declared before the variables, so it is destroyed after them: the environment is restored
    // while the directory still exists.
    test::TempDir vide;
    VariableTemporaire path("PATH", vide.path().string());
    VariableTemporaire home("HOME", vide.path().string());
    VariableTemporaire ffmpeg("OSTRAVEL_FFMPEG", "");
    EXPECT_THROW(profil("clip.mp4"), fondation::FFmpegNotFoundError);
    // A missing tool is reported by an exception, unlike an unreadable clip, so that shots are not
    // silently kept whole for want of ffmpeg.
    EXPECT_THROW(decouper_plan("clip.mp4", 5.0), fondation::FFmpegNotFoundError);
    // A shot of one second or less is kept whole without being measured.
    const Decoupe court = decouper_plan("clip.mp4", 1.0);
    EXPECT_EQ(court.morceaux, (std::vector<Morceau>{{0.0, 1.0}}));
    EXPECT_TRUE(court.chutes.empty());
    // A shot of no length yields no piece, rather than one running from 0 to 0.
    EXPECT_TRUE(decouper_plan("clip.mp4", 0.0).morceaux.empty());
}

}  // namespace
}  // namespace vireline::ostravel::coupe
