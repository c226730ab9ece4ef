// The steps of beat detection on hand-made signals and envelopes whose answer is known.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ostravel/beat/detect.h"
#include "ostravel/beat/onset_envelope.h"

namespace vireline::ostravel::beat {
namespace {

constexpr double R = 22050.0 / 256.0;  // envelope frames per second

double frame_time(long frame) { return frame * 256.0 / 22050.0; }

std::vector<double> pulses(long length, long first, long period, double height = 1.0) {
    std::vector<double> e(static_cast<std::size_t>(length), 0.0);
    for (long f = first; f < length; f += period) e[f] = height;
    return e;
}

TEST(OnsetStrength, OneValuePerHopNormalisedWithZeroFirst) {
    std::vector<float> samples(22050, 0.0f);
    // A 2 kHz tone from 0.3 s, joined by a 60 Hz tone from 0.7 s.
    for (std::size_t i = 6615; i < samples.size(); ++i) {
        samples[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 2000 * i / 22050.0));
        if (i >= 15435) samples[i] += 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 60 * i / 22050.0));
    }
    const auto full = onset_strength(samples, 22050);
    ASSERT_EQ(full.size(), 1u + (22050u - 1024u) / 256u);
    EXPECT_EQ(full[0], 0.0);
    EXPECT_DOUBLE_EQ(*std::max_element(full.begin(), full.end()), 1.0);
    EXPECT_GE(*std::min_element(full.begin(), full.end()), 0.0);
    auto peak_near = [](const std::vector<double>& e, double t) {
        const long centre = std::lround(t * R);
        return *std::max_element(e.begin() + centre - 5, e.begin() + centre + 2);
    };
    // Both onsets show on the full band, where the tone enters the window (a few frames early).
    EXPECT_GT(peak_near(full, 0.3), 0.5);
    EXPECT_GT(peak_near(full, 0.7), 0.1);
    // Below 150 Hz the 60 Hz tone is the onset; the 2 kHz tone only leaks a little.
    const auto bass = onset_strength(samples, 22050, 256, 1024, 150.0);
    ASSERT_EQ(bass.size(), full.size());
    EXPECT_DOUBLE_EQ(peak_near(bass, 0.7), 1.0);
    EXPECT_LT(peak_near(bass, 0.3), 0.5);
}

TEST(OnsetStrength, TooShortGivesZeros) {
    EXPECT_TRUE(onset_strength(std::vector<float>(1000, 0.3f), 22050).empty());                     // no whole frame
    EXPECT_EQ(onset_strength(std::vector<float>(1279, 0.3f), 22050), std::vector<double>(1, 0.0));  // one frame
    EXPECT_TRUE(onset_strength({}, 22050).empty());
    const auto silent = onset_strength(std::vector<float>(5000, 0.0f), 22050);
    EXPECT_EQ(silent.size(), 16u);
    for (double v : silent) EXPECT_EQ(v, 0.0);
}

TEST(EstimateTempo, BestWholeLagInTheRange) {
    const Tempo t = estimate_tempo(pulses(2000, 3, 43), 22050);
    EXPECT_EQ(t.period_frames, 43.0);
    EXPECT_NEAR(t.bpm, 60.0 * R / 43.0, 1e-9);
    // 28 frames is 184.6 BPM, above 180 yet inside the lags searched (the range is in whole lags).
    EXPECT_EQ(estimate_tempo(pulses(2000, 0, 28), 22050).period_frames, 28.0);
    // A pulse every 25 frames (206.7 BPM) is too fast: every other pulse (lag 50) is found.
    EXPECT_EQ(estimate_tempo(pulses(3000, 0, 25), 22050).period_frames, 50.0);
}

TEST(EstimateTempo, FallbackWhenNothingToMeasure) {
    EXPECT_EQ(estimate_tempo({0.1, 0.9, 0.2}, 22050).bpm, 120.0);
    EXPECT_EQ(estimate_tempo({0.1, 0.9, 0.2}, 22050, 256, 130.0, 180.0).bpm, 130.0);  // clamped into the range
    EXPECT_EQ(estimate_tempo({0.1, 0.9, 0.2}, 22050, 256, 70.0, 100.0).bpm, 100.0);
    EXPECT_NEAR(estimate_tempo({0.1, 0.9, 0.2}, 22050).period_frames, R * 60.0 / 120.0, 1e-9);
    // Ten frames hold no lag of the range.
    EXPECT_EQ(estimate_tempo(pulses(10, 0, 3), 22050).bpm, 120.0);
    // A flat envelope: no lag is better than another.
    EXPECT_EQ(estimate_tempo(std::vector<double>(3000, 0.0), 22050).bpm, 120.0);
}

TEST(TrackBeats, FollowsThePulsesAtTheirPeriod) {
    const auto envelope = pulses(1000, 7, 40);
    const auto beats = track_beats(envelope, 22050, 256, 40.0);
    ASSERT_EQ(beats.size(), 25u);
    for (std::size_t k = 0; k < beats.size(); ++k)
        EXPECT_DOUBLE_EQ(beats[k], frame_time(7 + 40 * static_cast<long>(k)));
}

TEST(TrackBeats, BridgesAMissingPulseAndIgnoresAStrayOne) {
    auto envelope = pulses(600, 10, 50);
    envelope[260] = 0.0;  // one pulse missing
    envelope[333] = 0.6;  // one hit between two beats
    const auto beats = track_beats(envelope, 22050, 256, 50.0);
    std::vector<double> expected;
    for (long f = 10; f < 600; f += 50) expected.push_back(frame_time(f));
    EXPECT_EQ(beats, expected);
    EXPECT_TRUE(track_beats({}, 22050, 256, 50.0).empty());
}

TEST(ForceAuxTemps, LooksFiveFramesBackAndTwoAhead) {
    std::vector<double> envelope(200, 0.0);
    envelope[100] = 0.8;
    const auto attacks =
        force_aux_temps({frame_time(98), frame_time(105), frame_time(106), frame_time(97)}, envelope, 22050);
    EXPECT_EQ(attacks, (std::vector<double>{0.8, 0.8, 0.0, 0.0}));
    EXPECT_EQ(force_aux_temps({1.0, 2.0}, {}, 22050), (std::vector<double>{0.0, 0.0}));
}

// 16 beats at 172 BPM on frames 0, 30, 60 ... with given attacks on even and odd beats.
struct Alternance {
    std::vector<double> beats;
    std::vector<double> bass;
};
Alternance alternance(double even, double odd, std::size_t count = 16) {
    Alternance a;
    a.bass.assign(30 * count + 10, 0.0);
    for (std::size_t k = 0; k < count; ++k) {
        a.beats.push_back(frame_time(30 * static_cast<long>(k)));
        a.bass[30 * k] = k % 2 == 0 ? even : odd;
    }
    return a;
}

TEST(CorrigerOctave, HalvesWhenOneBeatInTwoIsStronger) {
    const auto strong_even = alternance(1.0, 0.7);  // 1.43 times
    const OctaveResult even = corriger_octave(strong_even.beats, strong_even.bass, 22050, 172.0);
    EXPECT_EQ(even.bpm, 86.0);
    ASSERT_EQ(even.beat_times.size(), 8u);
    EXPECT_EQ(even.beat_times[1], strong_even.beats[2]);

    const auto strong_odd = alternance(0.5, 0.9);
    const OctaveResult odd = corriger_octave(strong_odd.beats, strong_odd.bass, 22050, 172.0);
    EXPECT_EQ(odd.bpm, 86.0);
    EXPECT_EQ(odd.beat_times.front(), strong_odd.beats[1]);
}

TEST(CorrigerOctave, LeavesAloneWhenTheRuleDoesNotHold) {
    struct Cas {
        const char* why;
        Alternance a;
        double bpm;
    };
    const Cas cases[] = {
        {"ratio 1.3 only", alternance(1.0, 1.0 / 1.3), 172.0},
        {"under 140 BPM (a rock song with the kick on 1 and 3)", alternance(1.0, 0.2), 130.0},
        {"fewer than 16 beats", alternance(1.0, 0.2, 15), 172.0},
        {"no bass envelope", Alternance{alternance(1.0, 0.2).beats, {}}, 172.0},
    };
    for (const auto& c : cases) {
        const OctaveResult r = corriger_octave(c.a.beats, c.a.bass, 22050, c.bpm);
        EXPECT_EQ(r.bpm, c.bpm) << c.why;
        EXPECT_EQ(r.beat_times, c.a.beats) << c.why;
    }
    // Silent bass on odd beats counts as 1e-9, not a division by zero.
    const auto silent_odd = alternance(0.5, 0.0);
    EXPECT_EQ(corriger_octave(silent_odd.beats, silent_odd.bass, 22050, 150.0).bpm, 75.0);
}

TEST(GrilleSurGrosseCaisse, LocksOnTheKicksAtTheirTrueTempo) {
    // Kicks at exactly 125 BPM from 0.3 s, 30 s long; each peak on the frame that starts the
    // bass band's attack lag before the kick (where a real kick makes the flux peak).
    const double period = 60.0 / 125.0;
    std::vector<double> bass(static_cast<std::size_t>(30 * R), 0.02);
    std::vector<double> kicks;
    for (double t = 0.3; t < 29.5; t += period) {
        kicks.push_back(t);
        bass[static_cast<std::size_t>(std::lround((t - BASS_ONSET_LAG_S) * R))] = 1.0;
    }
    // Told 126.5 (what the autocorrelation would say), the grid finds 125.
    const KickGrid grid = grille_sur_grosse_caisse(bass, 22050, 126.5);
    EXPECT_NEAR(grid.bpm, 125.0, 0.1);
    EXPECT_NEAR(grid.score, 1.0, 0.05);
    // The grid starts from the beginning of the file: one beat before the first kick.
    // It runs to the end of the file: the last beat before the end counts too.
    std::size_t lead = 0;
    while (lead < grid.beat_times.size() && grid.beat_times[lead] < kicks.front() - period / 2) ++lead;
    EXPECT_LE(lead, 1u);
    ASSERT_GE(grid.beat_times.size(), kicks.size() + lead);
    EXPECT_LE(grid.beat_times.size(), kicks.size() + lead + 1);
    EXPECT_LT(grid.beat_times.back(), 30.0);
    EXPECT_GT(grid.beat_times.back() + period, static_cast<double>(bass.size()) / R);
    for (std::size_t k = 0; k < kicks.size(); ++k) EXPECT_NEAR(grid.beat_times[k + lead], kicks[k], 0.012) << k;
}

TEST(GrilleSurGrosseCaisse, NothingOnTooShortAnEnvelopeOrNoTempo) {
    const KickGrid short_one = grille_sur_grosse_caisse(std::vector<double>(15, 1.0), 22050, 120.0);
    EXPECT_TRUE(short_one.beat_times.empty());
    EXPECT_EQ(short_one.bpm, 120.0);
    EXPECT_EQ(short_one.score, 0.0);
    EXPECT_TRUE(grille_sur_grosse_caisse(std::vector<double>(500, 1.0), 22050, 0.0).beat_times.empty());
}

TEST(DownbeatPhase, TheBeatWhereTheBassHitsHardest) {
    std::vector<double> beats, bass(400, 0.0);
    for (long k = 0; k < 12; ++k) {
        beats.push_back(frame_time(30 * k));
        bass[30 * k] = k % 4 == 2 ? 1.0 : 0.4;
    }
    EXPECT_EQ(downbeat_phase(beats, bass, 22050), 2);
    // All alike: the smallest phase.
    EXPECT_EQ(downbeat_phase(beats, std::vector<double>(400, 0.5), 22050), 0);
    EXPECT_EQ(downbeat_phase({beats.begin(), beats.begin() + 3}, bass, 22050), 0);
    EXPECT_EQ(downbeat_phase(beats, {}, 22050), 0);
}

TEST(BeatEnergy, LoudnessAgainstTheLoudPassages) {
    // 20 beats of 0.5 s at 1000 samples per second; beats 0-9 at RMS 0.1, beats 10-19 at 0.4.
    std::vector<float> samples(10000);
    std::vector<double> beats;
    for (int k = 0; k < 20; ++k) beats.push_back(0.5 * k);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i < 5000 ? 0.1f : 0.4f) * (i % 2 ? 1.0f : -1.0f);
    const auto energy = beat_energy(samples, 1000, beats);
    ASSERT_EQ(energy.size(), 20u);
    EXPECT_EQ(energy[0], 0.25);
    EXPECT_EQ(energy[19], 1.0);
    EXPECT_TRUE(beat_energy(samples, 1000, {}).empty());
    for (double e : beat_energy(std::vector<float>(1000, 0.0f), 1000, {0.0, 0.5})) EXPECT_EQ(e, 0.0);
}

TEST(BeatEnergy, PercentileInterpolatesAndValuesRoundToThreeDecimals) {
    // RMS 0.1, 0.2 ... 1.0 on ten beats: the 95th percentile is 0.955 (between 0.9 and 1.0).
    std::vector<float> samples;
    std::vector<double> beats;
    for (int k = 1; k <= 10; ++k) {
        beats.push_back(static_cast<double>(samples.size()) / 100.0);
        for (int i = 0; i < 100; ++i) samples.push_back(static_cast<float>(0.1 * k) * (i % 2 ? 1.0f : -1.0f));
    }
    const auto energy = beat_energy(samples, 100, beats);
    EXPECT_NEAR(energy[0], 0.105, 1e-12);  // 0.1 / 0.955 = 0.10471
    EXPECT_NEAR(energy[8], 0.942, 1e-12);  // 0.9 / 0.955 = 0.94241
    EXPECT_EQ(energy[9], 1.0);             // clamped
}

struct CasCoupe {
    const char* nom;
    std::vector<double> beats;
    double every;
    double min_slot;
    int phase;
    std::vector<double> energy;
    std::vector<double> expected;
};

std::vector<double> half_seconds(int count) {
    std::vector<double> t;
    for (int k = 0; k < count; ++k) t.push_back(0.5 * k);
    return t;
}

TEST(BeatsToCutPoints, EdgeCases) {
    const CasCoupe cases[] = {
        {"every 2 beats, phase 1", half_seconds(8), 2.0, 0.15, 1, {}, {0.0, 0.5, 1.5, 2.5, 3.5}},
        {"every 2 beats, phase 0", half_seconds(8), 2.0, 0.15, 0, {}, {0.0, 1.0, 2.0, 3.0}},
        {"two points per beat", half_seconds(3), 0.5, 0.15, 0, {}, {0.0, 0.25, 0.5, 0.75, 1.0}},
        {"calm: only bar openings", half_seconds(10), 1.0, 0.15, 0, std::vector<double>(10, 0.2), {0.0, 2.0, 4.0}},
        {"calm with phase 1", half_seconds(10), 1.0, 0.15, 1, std::vector<double>(10, 0.2), {0.5, 2.5, 4.5}},
        {"calm, several per beat: beat 0, bars, last",
         half_seconds(10),
         0.5,
         0.15,
         1,
         std::vector<double>(10, 0.2),
         {0.0, 0.5, 2.5, 4.5}},
        {"loud beats are all kept", half_seconds(5), 1.0, 0.15, 0, {0.2, 0.9, 0.9, 0.2, 0.9}, {0.0, 0.5, 1.0, 2.0}},
        {"loudness shorter than the beats", half_seconds(5), 1.0, 0.15, 0, {0.2, 0.2}, {0.0, 1.0, 1.5, 2.0}},
        {"points closer than the minimum", {0.0, 0.1, 0.2, 0.3, 0.4}, 1.0, 0.15, 0, {}, {0.0, 0.2, 0.4}},
        {"every 2.5 beats rounds to 2", half_seconds(5), 2.5, 0.15, 0, {}, {0.0, 1.0, 2.0}},
        {"every 3 beats, phase 5", half_seconds(9), 3.0, 0.15, 5, {}, {0.0, 1.0, 2.5, 4.0}},
        {"no beats", {}, 1.0, 0.15, 0, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(beats_to_cut_points(c.beats, c.every, c.min_slot, c.phase, c.energy), c.expected) << c.nom;
    }
}

}  // namespace
}  // namespace vireline::ostravel::beat
