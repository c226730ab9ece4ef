// Beat detection on drum patterns synthesised at test time, on the real hip-hop loop, and the
// building blocks on hand-made envelopes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostravel/beat/detect.h"
#include "support/media.h"
#include "support/musique_synthetique.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::beat {
namespace {

struct CasTempo {
    test::MotifBatterie motif;
    double tempo_attendu;
    bool un_temps_sur_deux;  // the detection keeps only the strong beats (octave rule)
    bool marque_la_mesure;   // the kick accent opens the bar: the phase must find it
    friend void PrintTo(const CasTempo& c, std::ostream* out) { *out << c.motif.nom; }
};

test::MotifBatterie motif(const std::string& nom, double bpm) {
    test::MotifBatterie m;
    m.nom = nom;
    m.bpm = bpm;
    return m;
}

std::vector<CasTempo> cas_tempo() {
    std::vector<CasTempo> cas;
    {
        auto m = motif("bpm90_mesure", 90);
        m.cycle_accent = 4;
        m.kick_faible = 0.5;
        cas.push_back({m, 90, false, true});
    }
    cas.push_back({motif("bpm128", 128), 128, false, false});
    // Every beat alike at 174: nothing in the bass says one beat in two is stronger.
    cas.push_back({motif("bpm174", 174), 174, false, false});
    {
        // Kick on one beat in two, snare on the others: read at half tempo.
        auto m = motif("bpm174_un_sur_deux", 174);
        m.cycle_accent = 2;
        m.kick_faible = 0.0;
        m.caisse_claire_faible = true;
        cas.push_back({m, 87, true, false});
    }
    {
        // The same at 130: under 140 nothing is ever halved.
        auto m = motif("bpm130_un_sur_deux", 130);
        m.cycle_accent = 2;
        m.kick_faible = 0.0;
        m.caisse_claire_faible = true;
        cas.push_back({m, 130, false, false});
    }
    {
        // Ten seconds without kick in the middle.
        auto m = motif("bpm124_coupure", 124);
        m.duree_s = 40;
        m.coupure_debut_s = 14;
        m.coupure_fin_s = 24;
        cas.push_back({m, 124, false, false});
    }
    {
        // The bar opens on the third beat of the file.
        auto m = motif("bpm110_mesure_decalee", 110);
        m.cycle_accent = 4;
        m.temps_fort = 2;
        m.kick_faible = 0.45;
        m.premier_temps_s = 0.6;
        cas.push_back({m, 110, false, true});
    }
    return cas;
}

class DetectionSurMotifs : public ::testing::TestWithParam<CasTempo> {};

TEST_P(DetectionSurMotifs, TempoBeatsAndBar) {
    const CasTempo& c = GetParam();
    const auto path = test::generated_media(c.motif.nom + ".wav", c.motif.arguments_ffmpeg());
    const BeatGrid grid = detect_beats(path.string());

    EXPECT_NEAR(grid.bpm, c.tempo_attendu, 1.0);
    const std::vector<double> truth = c.un_temps_sur_deux ? c.motif.temps_forts() : c.motif.temps_vrais();
    EXPECT_GE(test::f_measure(grid.beat_times, truth, 0.07), 0.9);
    ASSERT_EQ(grid.energy.size(), grid.beat_times.size());
    EXPECT_TRUE(std::is_sorted(grid.beat_times.begin(), grid.beat_times.end()));

    if (c.marque_la_mesure) {
        // The phase is an index into the detected beats: that of the one nearest a strong beat
        // (taken mid-piece, where the tracker has settled), modulo 4.
        const auto strong = c.motif.temps_forts();
        const double first_strong = strong[strong.size() / 2];
        std::size_t nearest = 0;
        for (std::size_t i = 1; i < grid.beat_times.size(); ++i) {
            if (std::abs(grid.beat_times[i] - first_strong) < std::abs(grid.beat_times[nearest] - first_strong)) {
                nearest = i;
            }
        }
        ASSERT_LT(std::abs(grid.beat_times[nearest] - first_strong), 0.07);
        EXPECT_EQ(grid.downbeat_phase, static_cast<int>(nearest % 4));
    }
}

INSTANTIATE_TEST_SUITE_P(Motifs, DetectionSurMotifs, ::testing::ValuesIn(cas_tempo()),
                         [](const auto& info) { return info.param.motif.nom; });

TEST(DetectionReelle, HipHopLoopTaggedAt92Bpm) {
    const auto path = test::shared_dir() / "realdata" / "audio" / "essentia_hiphop_TBPM92.mp3";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is missing";
    const DecodedAudio audio = decode_audio(path.string());

    // Its hi-hats and syncopated kicks (on 1 and on the "and" of 2) make the eighth note the
    // strongest period of the autocorrelation (184, read so before the metrical level was
    // weighed): every other eighth is clearly weaker on the full band, so the beat is 92, with
    // the default range as with a hip-hop range (at most 120 BPM, a setting of the montage).
    for (const double max_bpm : {180.0, 120.0}) {
        SCOPED_TRACE(max_bpm);
        const BeatGrid grid = detect_beats(audio, 70.0, max_bpm);
        EXPECT_NEAR(grid.bpm, 92.0, 1.0);
        // 5.28 s at 92 BPM: 9 beats, the first on the first kick, the bar opening there.
        ASSERT_GE(grid.beat_times.size(), 8u);
        EXPECT_LT(grid.beat_times.front(), 0.05);
        std::vector<double> truth;
        for (int k = 0; k * 60.0 / 92 < 5.25; ++k) truth.push_back(k * 60.0 / 92);
        EXPECT_GE(test::f_measure(grid.beat_times, truth, 0.07), 0.9);
        EXPECT_EQ(grid.downbeat_phase, 0);
    }
}

TEST(DetectionReelle, ClickTrackAt120GivesOneBeatPerClick) {
    const auto path = test::generated_media(
        "clics120.wav", {"-f", "lavfi", "-i", "aevalsrc=exprs='lt(mod(t,0.5),0.01)*sin(2*PI*1000*t)':s=22050:d=20",
                         "-c:a", "pcm_s16le"});
    const BeatGrid grid = detect_beats(path.string());
    EXPECT_NEAR(grid.bpm, 120.0, 1.0);
    std::vector<double> clicks;
    for (int k = 0; k < 40; ++k) clicks.push_back(0.5 * k);
    EXPECT_GE(test::f_measure(grid.beat_times, clicks, 0.07), 0.95);
}

TEST(DetectionReelle, GivenTempoSkipsEstimationOctaveAndGrid) {
    auto m = motif("bpm174_un_sur_deux", 174);
    m.cycle_accent = 2;
    m.kick_faible = 0.0;
    m.caisse_claire_faible = true;
    const auto path = test::generated_media(m.nom + ".wav", m.arguments_ffmpeg());
    const BeatGrid grid = detect_beats(path.string(), 70.0, 180.0, 174.0);
    EXPECT_EQ(grid.bpm, 174.0);  // not halved, not refined
    EXPECT_GE(test::f_measure(grid.beat_times, m.temps_vrais(), 0.07), 0.9);
    // A zero is no tempo.
    EXPECT_NEAR(detect_beats(path.string(), 70.0, 180.0, 0.0).bpm, 87.0, 1.0);
}

TEST(DetectionReelle, SilenceDegradesWithoutFailing) {
    const auto path = test::generated_media(
        "silence3s.wav", {"-f", "lavfi", "-i", "anullsrc=r=22050:cl=mono", "-t", "3", "-c:a", "pcm_s16le"});
    const BeatGrid grid = detect_beats(path.string());
    EXPECT_EQ(grid.bpm, 120.0);  // the fallback tempo
    for (double e : grid.energy) EXPECT_EQ(e, 0.0);
}

TEST(Decodage, UnreadableFileGivesFfmpegsWords) {
    test::TempDir dir;
    const auto bad = dir / "musique.mp3";
    test::write_file(bad, "pas de musique ici");
    try {
        decode_audio(bad.string());
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("ffmpeg n'a pas pu décoder l'audio de " + bad.string() + ":\n", 0), 0u) << message;
        EXPECT_GT(message.size(), message.find('\n') + 1);
    }
}

TEST(Decodage, SamplesAreMonoAtTheAskedRate) {
    const auto path = test::generated_media(
        "stereo_1s.wav",
        {"-f", "lavfi", "-i", "sine=frequency=441:sample_rate=44100:duration=1", "-ac", "2", "-c:a", "pcm_s16le"});
    const DecodedAudio audio = decode_audio(path.string(), 22050);
    EXPECT_EQ(audio.rate, 22050);
    EXPECT_NEAR(static_cast<double>(audio.samples.size()), 22050.0, 64.0);
    const auto [lo, hi] = std::minmax_element(audio.samples.begin(), audio.samples.end());
    EXPECT_GT(*hi, 0.05f);
    EXPECT_LT(*lo, -0.05f);
    EXPECT_LE(*hi, 1.0f);
    EXPECT_GE(*lo, -1.0f);
}

}  // namespace
}  // namespace vireline::ostravel::beat
