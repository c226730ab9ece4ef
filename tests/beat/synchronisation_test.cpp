// Synchronisation of "camera" recordings made from one reference at known offsets, each heard
// through a different microphone colour.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostravel/fondation/config.h"
#include "ostravel/multicam/sections.h"
#include "ostravel/multicam/sync.h"
#include "support/media.h"
#include "support/musique_synthetique.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::multicam {
namespace {

using test::generated_media;

// A 90 s live set: drums at 124 BPM with a breakdown, a bass line whose notes change loudness
// from beat to beat without repeating, and a crowd whose level drifts.
std::filesystem::path reference_recording() {
    test::MotifBatterie motif;
    motif.nom = "set";
    motif.bpm = 124.0;
    // This length is repeated by hand as d=90 in the bass and crowd sources and as 90.0 where the
    // tests work out the expected overlap, so they have to change together. The tempo of 124 is
    // likewise repeated in the expressions below.
    motif.duree_s = 90.0;
    motif.cycle_accent = 4;
    motif.kick_faible = 0.7;
    motif.coupure_debut_s = 38.0;
    motif.coupure_fin_s = 52.0;
    const auto drums = generated_media("set_batterie.wav", motif.arguments_ffmpeg());
    // Index of the current beat, and below it the seconds since that beat began. At t = 1 s,
    // floor(2.07) gives beat 2, which began at 0.968 s, so the phase is 0.032 s.
    const std::string beat = "floor(t*124/60)";
    const std::string phase = "(t-" + beat + "*60/124)";
    // Squaring the beat index makes the step inside the sine grow with each beat, so the loudness
    // does not settle into a short cycle: beats 0, 1 and 2 get factors 0.5, 0.83 and 0.61. A
    // repeating pattern would let several offsets fit.
    const std::string bass = "aevalsrc=exprs='0.35*(0.5+0.5*sin(" + beat + "*" + beat +
                             "*0.73))*sin(2*PI*98*t)*exp(-5*" + phase + ")':s=44100:d=90";
    // The sum inside pow stays between 0 and 1, so the volume runs from 0.1 to 1.0. Without
    // eval=frame the volume filter would evaluate t once and the level would not drift. The fixed
    // seed keeps the noise the same from one generation to the next.
    const std::string crowd =
        "anoisesrc=d=90:c=pink:r=44100:a=0.2:seed=7,volume='0.1+0.9*pow(0.5+0.3*sin(2*PI*t/13.7)+0.2*sin(2*PI*t/"
        "5.3+1),2)':eval=frame";
    // With normalize=0, amix adds the three inputs at the levels set above instead of scaling them
    // down.
    return generated_media(
        "set_reference.wav",
        {"-i", drums.string(), "-f", "lavfi", "-i", bass, "-f", "lavfi", "-i", crowd, "-filter_complex",
         "[0:a][1:a][2:a]amix=inputs=3:normalize=0[a]", "-map", "[a]", "-c:a", "pcm_s16le"});
}

struct Camera {
    std::string nom;
    double offset_s;  // true offset on the reference time line
    double duree_s;
    // Spliced into a larger graph just before the "[a]" label, so it must take one input and leave
    // one output open. It may use labels and extra sources in between, as "bruit" does.
    std::string couleur;  // the microphone: an ffmpeg filter chain
    std::string extension;
    // GoogleTest finds this friend by argument-dependent lookup and prints the camera's name for
    // the parameter instead of its raw bytes.
    friend void PrintTo(const Camera& camera, std::ostream* out) { *out << camera.nom; }
};

// The camera's recording: the reference from its offset on (or, when it started earlier, some
// other sound first), through its microphone colour.
std::filesystem::path camera_recording(const Camera& camera) {
    const std::string ref = reference_recording().string();
    // Only the size of the offset goes into the graph; its sign picks the branch below.
    const std::string o = std::to_string(std::abs(camera.offset_s));
    std::vector<std::string> args = {"-i", ref};
    std::string graph;
    if (camera.offset_s >= 0) {
        // atrim keeps the timestamps of the source, so asetpts restarts them at zero. Otherwise
        // the times in a colour such as "gain", with its jumps at 20 s and 35 s, would count from
        // the start of the reference instead of the camera's.
        graph = "[0:a]atrim=start=" + o + ":duration=" + std::to_string(camera.duree_s) + ",asetpts=PTS-STARTPTS," +
                camera.couleur + "[a]";
    } else {
        // The noise lasts exactly as long as the camera's head start. For -7.613 and a 50 s
        // recording, that is 7.613 s of noise followed by the first 42.387 s of the reference.
        args.insert(args.end(), {"-f", "lavfi", "-i", "anoisesrc=d=" + o + ":c=brown:r=44100:a=0.05:seed=3"});
        graph = "[1:a][0:a]concat=n=2:v=0:a=1,atrim=duration=" + std::to_string(camera.duree_s) + "," + camera.couleur +
                "[a]";
    }
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[a]", "-ar", "48000"});
    if (camera.extension == ".m4a") {
        args.insert(args.end(), {"-c:a", "aac", "-b:a", "128k"});
    } else {
        args.insert(args.end(), {"-c:a", "pcm_s16le"});
    }
    // The name and extension alone make up the file name, so two cameras that differ only in
    // offset or colour still need distinct names.
    return generated_media("camera_" + camera.nom + camera.extension, args);
}

// A function-local static is built on first use, so it does not depend on the initialisation order
// of other globals. The order of entries matters: SynchronisationSet takes entries 0 and 1 and
// expects their offsets, 12.347 and -7.613.
const std::vector<Camera>& cameras() {
    static const std::vector<Camera> list = {
        // Started 12.347 s after the reference, thin microphone that loses most of the kick.
        {"passe_haut", 12.347, 40.0, "highpass=f=250", ".wav"},
        // Started 7.613 s before the reference, muffled behind the crowd.
        {"passe_bas", -7.613, 50.0, "lowpass=f=700,lowpass=f=700", ".wav"},
        // Far from the stage: crowd noise on top, compressed by the camera's encoder.
        {"bruit", 31.229, 45.0,
         "volume=0.5[s];anoisesrc=d=60:c=white:r=44100:a=0.08:seed=11[n];[s][n]amix=inputs=2:normalize=0:duration=first",
         ".m4a"},
        // Automatic gain: level jumps by 12 dB, then slides.
        {"gain", 3.004, 60.0, "volume='if(lt(t,20),0.25,if(lt(t,35),1.0,0.3+0.02*t))':eval=frame", ".wav"},
    };
    return list;
}

class SynchronisationCameras : public ::testing::TestWithParam<Camera> {};

TEST_P(SynchronisationCameras, FindsTheOffsetWithinFiveMilliseconds) {
    const Camera& camera = GetParam();
    const auto reference = envelope(decode_mono(reference_recording().string()));
    const auto other = envelope(decode_mono(camera_recording(camera).string()));
    const SyncResult result = best_offset(reference, other);
    // The envelope has one value per 10 ms, so 5 ms is half a step. For 12.347 the nearest step,
    // 12.35, is 3 ms off and passes; the next one, 12.34, is 7 ms off and fails.
    EXPECT_NEAR(result.offset, camera.offset_s, 0.005) << camera.nom;
    EXPECT_GT(result.score, 0.6) << camera.nom;
    // The stretch where both recordings run, on the reference time line. For "passe_bas" it is
    // min(90, 42.387) - max(0, -7.613) = 42.387 s: the noise before the reference starts does not
    // count.
    const double shared = std::min(90.0, camera.offset_s + camera.duree_s) - std::max(0.0, camera.offset_s);
    EXPECT_NEAR(result.overlap, shared, 0.05) << camera.nom;
}

// The names become part of the test names, so they must be unique and use only ASCII letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Couleurs, SynchronisationCameras, ::testing::ValuesIn(cameras()),
                         [](const auto& info) { return info.param.nom; });

// Another set altogether: other tempo, other bass line, other crowd.
std::filesystem::path unrelated_recording() {
    test::MotifBatterie motif;
    motif.nom = "autre_set";
    motif.bpm = 97.0;
    motif.duree_s = 40.0;
    motif.cycle_accent = 2;
    motif.kick_faible = 0.0;
    motif.caisse_claire_faible = true;
    const auto drums = generated_media("autre_set_batterie.wav", motif.arguments_ffmpeg());
    return generated_media(
        "autre_set.wav",
        {"-i", drums.string(), "-f", "lavfi", "-i",
         "anoisesrc=d=40:c=pink:r=44100:a=0.2:seed=99,volume='0.2+0.8*pow(0.5+0.5*sin(2*PI*t/9.1),2)':eval=frame",
         "-filter_complex", "[0:a][1:a]amix=inputs=2:normalize=0[a]", "-map", "[a]", "-c:a", "pcm_s16le"});
}

TEST(Synchronisation, SomethingElseScoresBelowTheTrustThreshold) {
    const auto reference = envelope(decode_mono(reference_recording().string()));
    const auto other = envelope(decode_mono(unrelated_recording().string()));
    const SyncResult result = best_offset(reference, other);
    // The threshold is read from the default settings rather than copied, so this test follows any
    // change of the default.
    EXPECT_LT(result.score, fondation::config::MulticamSettings{}.min_sync_score);
}

TEST(Synchronisation, ShortClipIsMatchedOnMostOfItsOwnLength) {
    // 15 s: shorter than the 20 s minimum overlap, so 0.8 x 15 s is required instead.
    const auto clip = generated_media("camera_courte.wav",
                                      {"-i", reference_recording().string(), "-af",
                                       "atrim=start=61.218:duration=15,asetpts=PTS-STARTPTS", "-c:a", "pcm_s16le"});
    const auto reference = envelope(decode_mono(reference_recording().string()));
    const SyncResult result = best_offset(reference, envelope(decode_mono(clip.string())));
    EXPECT_NEAR(result.offset, 61.218, 0.005);
    // The margin allows for one 10 ms envelope block lost at an edge, plus a little rounding.
    EXPECT_NEAR(result.overlap, 15.0, 0.011);
    EXPECT_GT(result.score, 0.9);
}

TEST(Synchronisation, TooShortEnvelopesGiveNoOffset) {
    // A single value has no variance, so no correlation can be computed; the result is exact
    // zeros, hence the plain equality checks.
    const SyncResult result = best_offset({0.5}, {0.5});
    EXPECT_EQ(result.offset, 0.0);
    EXPECT_EQ(result.score, 0.0);
    EXPECT_EQ(result.overlap, 0.0);
}

TEST(Synchronisation, LagsWithTooShortAnOverlapAreNeverThePeak) {
    // The other envelope matches the reference's last 5 values perfectly, but 5 values are under
    // the minimum overlap of 8: the peak goes to a lag with enough overlap.
    std::vector<double> reference = {0.1, -0.4, 0.3, 0.2, -0.1, 0.5, -0.3, 0.0, 0.4, -0.2, 0.9, -0.9, 0.8, -0.8, 0.7};
    // The first five values repeat reference[10] to reference[14]; the other five would fall past
    // the reference's end at that lag.
    std::vector<double> other = {0.9, -0.9, 0.8, -0.8, 0.7, 0.3, 0.1, -0.5, 0.2, 0.6};
    const auto coefficients = lag_correlations(reference, other, 8);
    // One coefficient per lag with at least one shared value, here 15 + 10 - 1 = 24 for lags -9 to
    // 14. Lag L sits at index L + other.size() - 1, so lag 10 is at index 19.
    ASSERT_EQ(coefficients.size(), reference.size() + other.size() - 1);
    const long perfect_lag = 10;  // reference[10 + m] == other[m] for m < 5
    EXPECT_EQ(coefficients[perfect_lag + other.size() - 1], -1.0);
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        const long lag = static_cast<long>(i) - static_cast<long>(other.size() - 1);
        // A positive lag skips values at the start of the reference, a negative one at the start
        // of the other envelope. Lag 10 leaves min(5, 10) = 5 and lag -3 leaves min(15, 7) = 7,
        // both under 8; lags -2 to 7 keep enough.
        const long overlap = std::min<long>(reference.size() - std::max(lag, 0L), other.size() - std::max(-lag, 0L));
        if (overlap < 8) EXPECT_EQ(coefficients[i], -1.0) << "lag " << lag;
    }
    // Lowering the minimum to 2 lets the same lag through with its coefficient of 1, which shows
    // that only the overlap rule ruled it out above.
    const auto all = lag_correlations(reference, other, 2);
    EXPECT_NEAR(all[perfect_lag + other.size() - 1], 1.0, 1e-9);
}

TEST(Synchronisation, CorrelationMatchesTheDirectSumAtEveryLag) {
    std::vector<double> reference, other;
    for (int i = 0; i < 300; ++i) reference.push_back(std::sin(i * 0.37) + 0.3 * std::cos(i * i * 0.011));
    for (int i = 0; i < 120; ++i) other.push_back(std::sin((i + 77) * 0.37) * 0.5 + 0.1 * std::sin(i * 1.3));
    const auto coefficients = lag_correlations(reference, other, 10);
    // Covers all 300 + 120 - 1 = 419 lags, including those at both ends whose overlap is under 10
    // and must give -1. At lag 295, for instance, only 5 values are shared.
    for (long lag = -119; lag < 300; ++lag) {
        const long a = std::max(lag, 0L), b = std::max(-lag, 0L);
        const long n = std::min(300 - a, 120 - b);
        double expected = -1.0;
        if (n >= 10) {
            double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
            for (long m = 0; m < n; ++m) {
                const double x = reference[a + m], y = other[b + m];
                sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
            }
            // Pearson's coefficient with means and variances taken over the n shared values only,
            // not over the whole envelopes.
            expected = (sxy - sx * sy / n) / std::sqrt((sxx - sx * sx / n) * (syy - sy * sy / n));
        }
        EXPECT_NEAR(coefficients[lag + 119], expected, 1e-9) << "lag " << lag;
    }
}

TEST(Synchronisation, EnvelopeIsCentredAndOfUnitLength) {
    // 8057 samples make 100 blocks of 80 with 57 left over. The tone is on for 400 samples and off
    // for 400, so the level varies and there is something to scale to unit length.
    std::vector<float> samples(8000 + 57);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(i * 0.05) * (i % 800 < 400));
    const auto values = envelope(samples);
    ASSERT_EQ(values.size(), 100u);  // the last 57 samples do not make a block
    double sum = 0, squares = 0;
    for (double v : values) sum += v, squares += v * v;
    EXPECT_NEAR(sum, 0.0, 1e-9);
    EXPECT_NEAR(squares, 1.0, 1e-9);
    // One sample short of a block gives an empty envelope, not a padded one.
    EXPECT_TRUE(envelope(std::vector<float>(79, 0.5f)).empty());
    // Silence stays all zeros rather than dividing by nothing.
    for (double v : envelope(std::vector<float>(800, 0.0f))) EXPECT_EQ(v, 0.0);
}

class SynchronisationSet : public ::testing::Test {
protected:
    std::vector<std::string> lines;
    std::function<void(const std::string&)> progress = [this](const std::string& line) { lines.push_back(line); };
};

TEST_F(SynchronisationSet, EveryFileAgainstTheReferenceInOrder) {
    const std::string reference = reference_recording().string();
    const std::string late = camera_recording(cameras()[0]).string();
    const std::string early = camera_recording(cameras()[1]).string();
    // The reference is placed between the two cameras, so skipping it cannot rest on its being
    // first or last. It still gets an entry in the results, but no progress line.
    const auto results = sync_to_reference(reference, {late, reference, early}, progress);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results.at(reference).offset, 0.0);
    EXPECT_EQ(results.at(reference).score, 1.0);
    EXPECT_NEAR(results.at(reference).overlap, 90.0, 0.011);
    EXPECT_NEAR(results.at(late).offset, 12.347, 0.005);
    EXPECT_NEAR(results.at(early).offset, -7.613, 0.005);
    // One line per other file, in the order given, the reference skipped.
    ASSERT_EQ(lines.size(), 2u);
    // "    {offset:+8.3f} s  (score {score:.2f})"
    const std::regex line(R"(^    [ +\-0-9.]{8} s  \(score [01]\.\d\d\)$)");
    for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
    // Eleven characters stop after the second decimal. The offset appears as the nearest 10 ms
    // step, 12.350; an unrounded 12.347 would read "+12.34" here.
    EXPECT_EQ(lines[0].substr(0, 11), "     +12.35");
    EXPECT_EQ(lines[1].substr(0, 11), "      -7.61");
}

TEST_F(SynchronisationSet, ReferenceWithoutSoundFailsBeforeAnyOtherFile) {
    // 5 ms of sound: decodable, but not one 10 ms block.
    const auto blip =
        generated_media("blip.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.005", "-c:a", "pcm_s16le"});
    try {
        // The camera path does not exist, so if that file were read first, the error would be
        // about it and not about the reference.
        sync_to_reference(blip.string(), {"/nonexistent/camera.mov"}, progress);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Pas d'audio exploitable dans la référence " + blip.string() + ".");
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(SynchronisationSet, FileWithoutSoundSaysWhich) {
    const auto blip =
        generated_media("blip.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.005", "-c:a", "pcm_s16le"});
    try {
        sync_to_reference(reference_recording().string(), {blip.string()}, progress);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Pas d'audio dans " + blip.string() + " — impossible de le synchroniser automatiquement.");
    }
}

TEST_F(SynchronisationSet, UnreadableFileRaisesTheDecodersMessage) {
    test::TempDir dir;
    test::write_file(dir / "pas_un_film.mov", "ceci n'est pas une vidéo");
    try {
        sync_to_reference(reference_recording().string(), {(dir / "pas_un_film.mov").string()}, progress);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        // rfind with position 0 can only match at the very start, so this checks the prefix and
        // leaves ffmpeg's own text free to vary.
        EXPECT_EQ(message.rfind("ffmpeg n'a pas pu lire l'audio de " + (dir / "pas_un_film.mov").string() +
                                    ". Cette caméra a-t-elle bien enregistré du son ?\n",
                                0),
                  0u)
            << message;
        // The message must go on past its first line break, so that the cause reported by ffmpeg
        // is not lost.
        EXPECT_GT(message.size(), message.find('\n') + 1) << "ffmpeg's own words follow";
    }
}

}  // namespace
}  // namespace vireline::ostravel::multicam
