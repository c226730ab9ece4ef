// The multicam director on hand-built angles and beats: roles, repetition, beat-aligned shots,
// recording gaps; and the camera roles, folders and intensity states it is fed with.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ostravel/beat/media_info.h"
#include "ostravel/multicam/angles.h"
#include "ostravel/multicam/director.h"
#include "ostravel/multicam/sections.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::multicam {
namespace {

Angle camera(const std::string& name, const std::string& role, double from = 0.0, double to = 1000.0) {
    return {name, role, {Take{name + ".mov", from, to - from}}};
}

std::vector<double> beats_every(double period, int count, double first = 0.0) {
    std::vector<double> t;
    for (int k = 0; k < count; ++k) t.push_back(first + period * k);
    return t;
}

TEST(RoleForName, KeywordsThenFirstLetter) {
    const std::pair<const char*, const char*> cases[] = {
        {"B_PUBLIC", "public"},
        {"cam public", "public"},
        {"02-Crowd", "public"},
        {"A_FACE", "face"},
        {"C_DOS", "dos"},
        {"scène fixe", "dos"},      // dos is tried before face
        {"derrière le DJ", "dos"},  // "derriere" before "dj"
        {"ARRIÈRE", "dos"},         // capitals with accents are lowered first
        {"Platine", "face"},
        {"a", "face"},
        {"2b-cam", "public"},  // first letter, digits skipped
        {"c", "dos"},
        {"Drone", "autre"},
        {"123", "autre"},    // no letter at all
        {"Émile", "autre"},  // é is a first letter of no role
    };
    for (const auto& [name, role] : cases) EXPECT_EQ(role_for_name(name), role) << name;
    EXPECT_EQ(normalize_name("Scène Ça Où Île"), "scene ca ou ile");
    EXPECT_EQ(ROLE_LABELS().at("dos"), "derrière le DJ");
    EXPECT_EQ(ROLE_LABELS().at("autre"), "non identifié");
}

TEST(Take, CoversWithAFiveHundredthMargin) {
    Take take{"a.mov", 10.0, 30.0};
    take.available_start = 12.0;
    take.available_end = 20.0;
    EXPECT_EQ(take.start(), 12.0);
    EXPECT_EQ(take.end(), 20.0);
    EXPECT_TRUE(take.covers(11.95, 20.05));
    EXPECT_FALSE(take.covers(11.94, 15.0));
    EXPECT_FALSE(take.covers(15.0, 20.06));
    EXPECT_EQ(take.source_time(15.0), 5.0);
    Take whole{"b.mov", 10.0, 30.0};
    EXPECT_EQ(whole.end(), 40.0);
    EXPECT_TRUE(whole.covers(10.0, 40.0));
}

TEST(Angle, NoTakeOverARecordingGap) {
    Angle a{"A_FACE", "face", {Take{"1.mov", 0.0, 10.0}, Take{"2.mov", 12.0, 10.0}}};
    ASSERT_NE(a.take_for(2.0, 8.0), nullptr);
    EXPECT_EQ(a.take_for(2.0, 8.0)->path, "1.mov");
    EXPECT_EQ(a.take_for(13.0, 21.0)->path, "2.mov");
    EXPECT_EQ(a.take_for(8.0, 13.0), nullptr);
}

TEST(ChooseAngle, RoleWeightsAndPenalties) {
    const std::vector<Angle> angles = {camera("A_FACE", "face"), camera("B_PUBLIC", "public"), camera("C_DOS", "dos")};
    // Each state's favourite role wins when nothing was shown yet.
    EXPECT_EQ(choose_angle(angles, 0, 2, "calme", {}, {})->name, "C_DOS");
    EXPECT_EQ(choose_angle(angles, 0, 2, "montee", {}, {})->name, "A_FACE");
    EXPECT_EQ(choose_angle(angles, 0, 2, "fort", {}, {})->name, "B_PUBLIC");
    EXPECT_EQ(choose_angle(angles, 0, 2, "break", {}, {})->name, "C_DOS");
    EXPECT_EQ(choose_angle(angles, 0, 2, "inconnu", {}, {})->name, "C_DOS");  // the calme row
    // In fort, the public camera just used: face wins (-0.9 against 9.35).
    EXPECT_EQ(choose_angle(angles, 0, 2, "fort", std::string("B_PUBLIC"), {"B_PUBLIC"})->name, "A_FACE");
    // Recent use costs 0.35 each within the window: public (-1.0 + 0.7) loses to face (-0.9).
    EXPECT_EQ(
        choose_angle(angles, 0, 2, "fort", std::string("C_DOS"), {"B_PUBLIC", "A_FACE", "B_PUBLIC", "C_DOS"})->name,
        "A_FACE");
    // ... but uses older than the window are forgotten.
    EXPECT_EQ(choose_angle(angles, 0, 2, "fort", std::string("C_DOS"),
                           {"B_PUBLIC", "B_PUBLIC", "A_FACE", "A_FACE", "C_DOS", "C_DOS"}, 4)
                  ->name,
              "B_PUBLIC");
    // With no window there is no recent penalty at all.
    EXPECT_EQ(choose_angle(angles, 0, 2, "fort", std::string("C_DOS"), {"B_PUBLIC", "B_PUBLIC", "B_PUBLIC"}, 0)->name,
              "B_PUBLIC");
    EXPECT_DOUBLE_EQ(role_weight("fort", "autre"), DEFAULT_ROLE_WEIGHT);
}

TEST(ChooseAngle, EqualCostsGoToTheNameThatSortsFirst) {
    const std::vector<Angle> angles = {camera("cam2", "face"), camera("Cam1", "face"), camera("cam1", "face")};
    EXPECT_EQ(choose_angle(angles, 0, 2, "fort", {}, {})->name, "Cam1");  // by code point: 'C' < 'c'
    EXPECT_EQ(choose_angle({camera("A", "face", 5, 10)}, 0, 2, "fort", {}, {}), nullptr);
}

TEST(PlanShots, TwoBeatsOneAngleOneShot) {
    const auto shots = plan_shots({1.0, 2.0}, {"calme", "calme"}, {camera("A", "face")});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].start, 1.0);
    EXPECT_EQ(shots[0].end, 2.0);
    EXPECT_EQ(shots[0].angle, "A");
    EXPECT_TRUE(plan_shots({1.0}, {"calme"}, {camera("A", "face")}).empty());
    EXPECT_TRUE(plan_shots({1.0, 2.0}, {}, {}).empty());
}

TEST(PlanShots, ShotsStartAndEndOnBeatsWithTheirStatesLength) {
    // 120 BPM: 4 beats of calme (8 per shot) then fort (2 per shot).
    const auto beats = beats_every(0.5, 33, 0.2);
    std::vector<std::string> states(33, "fort");
    for (int i = 0; i < 16; ++i) states[i] = "calme";
    const std::vector<Angle> angles = {camera("A_FACE", "face"), camera("B_PUBLIC", "public"), camera("C_DOS", "dos")};
    const auto shots = plan_shots(beats, states, angles);
    ASSERT_FALSE(shots.empty());
    EXPECT_EQ(shots.front().start, beats.front());
    EXPECT_EQ(shots.back().end, beats.back());
    for (std::size_t k = 0; k < shots.size(); ++k) {
        const auto& s = shots[k];
        const auto at = [&](double t) { return std::find(beats.begin(), beats.end(), t) - beats.begin(); };
        ASSERT_LT(at(s.start), 33) << "shot " << k << " starts off the beat";
        ASSERT_LT(at(s.end), 33) << "shot " << k << " ends off the beat";
        if (k > 0) EXPECT_EQ(s.start, shots[k - 1].end);
        const long length = at(s.end) - at(s.start);
        EXPECT_EQ(length, s.state == "calme" ? 8 : 2) << "shot " << k;
        EXPECT_EQ(s.state, states[at(s.start)]);
    }
    EXPECT_NEAR(shots[0].duration(), 4.0, 1e-12);
}

TEST(PlanShots, NoCameraTwiceInARowWhileAnotherCovers) {
    const auto beats = beats_every(0.45, 200);
    std::vector<std::string> states;
    const char* cycle[] = {"calme", "montee", "fort", "fort", "break"};
    for (int i = 0; i < 200; ++i) states.push_back(cycle[(i / 12) % 5]);
    const std::vector<Angle> angles = {camera("A_FACE", "face"), camera("B_PUBLIC", "public"), camera("C_DOS", "dos"),
                                       camera("D_AUTRE", "autre")};
    const auto shots = plan_shots(beats, states, angles);
    ASSERT_GT(shots.size(), 20u);
    for (std::size_t k = 1; k < shots.size(); ++k) EXPECT_NE(shots[k].angle, shots[k - 1].angle) << "shot " << k;
    // Reproducible.
    const auto again = plan_shots(beats, states, angles);
    ASSERT_EQ(again.size(), shots.size());
    for (std::size_t k = 0; k < shots.size(); ++k) EXPECT_EQ(again[k].angle, shots[k].angle);
    // Within the variety window of 4, the weakest camera still gets screen time in fort.
    const auto summary = summarize_shots(shots);
    EXPECT_EQ(summary.counts.size(), 4u);
}

TEST(PlanShots, SameRoleAlternates) {
    const auto shots = plan_shots(beats_every(0.5, 41), std::vector<std::string>(41, "fort"),
                                  {camera("cam2", "public"), camera("cam1", "public")});
    ASSERT_EQ(shots.size(), 20u);
    for (std::size_t k = 0; k < shots.size(); ++k) EXPECT_EQ(shots[k].angle, k % 2 == 0 ? "cam1" : "cam2");
}

TEST(PlanShots, EmptyStretchWhereNoCameraCovers) {
    // A covers 0-6 s, B covers 0-4 s and 9-20 s: nothing covers 6-9 s.
    const std::vector<Angle> angles = {
        camera("A", "face", 0.0, 6.0),
        Angle{"B", "dos", {Take{"b1.mov", 0.0, 4.0}, Take{"b2.mov", 9.0, 11.0}}},
    };
    const auto beats = beats_every(1.0, 21);
    const auto shots = plan_shots(beats, std::vector<std::string>(21, "fort"), angles);
    for (const auto& s : shots) {
        EXPECT_TRUE(s.end <= 6.0 + 1e-9 || s.start >= 9.0 - 1e-9) << s.start << "-" << s.end << " on " << s.angle;
    }
    ASSERT_GE(shots.size(), 2u);
    double covered = 0.0;
    for (const auto& s : shots) covered += s.duration();
    EXPECT_LT(covered, 20.0);
    EXPECT_EQ(shots.back().end, 20.0);
}

TEST(PlanShots, GapDoesNotCountAsTheLastCamera) {
    // Only B covers [0, 2]; nothing covers [2, 4]; A and B cover [4, 6]. B was the last camera
    // shown, so A takes [4, 6] although B's role weighs more.
    const std::vector<Angle> angles = {
        Angle{"A", "face", {Take{"a.mov", 4.0, 10.0}}},
        Angle{"B", "public", {Take{"b1.mov", 0.0, 2.0}, Take{"b2.mov", 4.0, 10.0}}},
    };
    const auto shots = plan_shots({0.0, 2.0, 4.0, 6.0}, {"fort", "fort", "fort", "fort"}, angles, 0.8, 8.0, 0.5);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].angle, "B");
    EXPECT_EQ(shots[1].angle, "A");
    EXPECT_EQ(shots[1].start, 4.0);
}

TEST(PlanShots, MinimumAndMaximumLengthBoundTheBeatCount) {
    // 150 BPM in fort: 2 beats last 0.8 s, so they stay; at 200 BPM 2 beats (0.6 s) are too
    // short and a third is added.
    const std::vector<Angle> angles = {camera("A", "face"), camera("B", "public")};
    const auto fast = plan_shots(beats_every(0.3, 20), std::vector<std::string>(20, "fort"), angles);
    EXPECT_NEAR(fast[0].duration(), 0.9, 1e-9);
    // 45 BPM in calme: 8 beats would last 10.7 s; the maximum of 8 s keeps 6 beats.
    const auto slow = plan_shots(beats_every(60.0 / 45.0, 20), std::vector<std::string>(20, "calme"), angles);
    EXPECT_NEAR(slow[0].duration(), 6 * 60.0 / 45.0, 1e-9);
    // The length scale doubles every shot.
    const auto calm = plan_shots(beats_every(0.5, 40), std::vector<std::string>(40, "fort"), angles, 0.8, 8.0, 2.0);
    EXPECT_NEAR(calm[0].duration(), 2.0, 1e-9);
    // Missing states count as calme.
    const auto unknown = plan_shots(beats_every(0.5, 20), {}, angles);
    EXPECT_EQ(unknown[0].state, "calme");
}

TEST(SummarizeShots, CountsAndAirtimeByFirstAppearance) {
    const std::vector<Shot> shots = {{0, 2, "B", "fort"}, {2, 3, "A", "fort"}, {3, 7, "B", "calme"}};
    const auto summary = summarize_shots(shots);
    ASSERT_EQ(summary.counts.size(), 2u);
    EXPECT_EQ(summary.counts[0], (std::pair<std::string, int>{"B", 2}));
    EXPECT_EQ(summary.counts[1], (std::pair<std::string, int>{"A", 1}));
    EXPECT_EQ(summary.airtime[0], (std::pair<std::string, double>{"B", 6.0}));
    EXPECT_EQ(summary.airtime[1], (std::pair<std::string, double>{"A", 1.0}));
}

TEST(StatesFromCurve, LoudRisingQuietAndBreak) {
    // 100 values per second over 80 s: quiet, a rise, loud until 30 s, quiet after.
    std::vector<double> curve(8000, 0.1);
    for (int i = 1000; i < 1500; ++i) curve[i] = 0.3 + 0.3 * (i - 1000) / 500.0;  // rising 0.3 -> 0.6
    for (int i = 1500; i < 3000; ++i) curve[i] = 0.9;
    const std::vector<double> times = {5.0, 14.0, 20.0, 29.9, 45.0, 49.9, 55.0, 200.0};
    const auto states = states_from_curve(curve, 100, times);
    // Quiet 20 s after the last loud time (29.9 s) is break; 25.1 s after, calme again. A time
    // past the end reads the last value.
    const std::vector<std::string> expected = {"calme", "montee", "fort", "fort", "break", "break", "calme", "calme"};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(states_from_curve({}, 100, {1.0, 2.0}), (std::vector<std::string>{"calme", "calme"}));
    EXPECT_TRUE(states_from_curve(curve, 100, {}).empty());
    EXPECT_EQ(summarize(states),
              (std::vector<std::pair<std::string, int>>{{"calme", 3}, {"montee", 1}, {"fort", 2}, {"break", 2}}));
}

TEST(LoudnessCurve, ConstantLevelIsAllZerosAndDynamicsSpanTheScale) {
    // 60 s: the smoothing's half-second edges (values beyond the ends count as 0) stay under
    // the 5 % that the percentiles ignore.
    std::vector<float> steady(8000 * 60);
    for (std::size_t i = 0; i < steady.size(); ++i) steady[i] = 0.3f * (i % 2 ? 1.0f : -1.0f);
    const auto flat = loudness_curve_from_samples(steady);
    ASSERT_EQ(flat.curve.size(), 6000u);
    EXPECT_EQ(flat.rate, 100);
    EXPECT_EQ(std::count(flat.curve.begin(), flat.curve.end(), 0.0), 6000);
    const std::vector<double> beats = {0.5, 10.0, 30.0, 59.0};
    EXPECT_EQ(summarize(states_from_curve(flat.curve, 100, beats)).front(), (std::pair<std::string, int>{"calme", 4}));

    // Ten seconds quiet, ten loud, unsmoothed: 0 and 1, with a burst that the percentiles ignore.
    std::vector<float> dynamics(8000 * 20 + 57);
    for (std::size_t i = 0; i < dynamics.size(); ++i) {
        const float level = i < 80000 ? 0.01f : 0.5f;
        dynamics[i] = level * (i % 2 ? 1.0f : -1.0f);
    }
    for (std::size_t i = 1000; i < 1080; ++i) dynamics[i] = 0.99f;  // one 10 ms burst
    const auto curve = loudness_curve_from_samples(dynamics, 0.0);
    ASSERT_EQ(curve.curve.size(), 2000u);  // the trailing 57 samples dropped
    EXPECT_EQ(curve.curve[500], 0.0);
    EXPECT_EQ(curve.curve[1500], 1.0);
    EXPECT_EQ(curve.curve[12], 1.0);  // the burst, clamped
    // Smoothed over 1 s, the step becomes a ramp centred on 10 s.
    const auto smooth = loudness_curve_from_samples(dynamics, 1.0);
    EXPECT_GT(smooth.curve[1000], 0.3);
    EXPECT_LT(smooth.curve[1000], 0.7);
    EXPECT_TRUE(loudness_curve_from_samples(std::vector<float>(79, 0.5f)).curve.empty());
}

TEST(LoudnessCurve, FromASoundFile) {
    const auto path =
        test::generated_media("crescendo.wav", {"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000:duration=6",
                                                "-af", "volume='min(1,0.02+t/5)':eval=frame", "-c:a", "pcm_s16le"});
    const auto curve = loudness_curve(path.string());
    ASSERT_NEAR(static_cast<double>(curve.curve.size()), 600.0, 2.0);
    EXPECT_LT(curve.curve[50], curve.curve[300]);
    EXPECT_LT(curve.curve[300], curve.curve[500]);
}

TEST(DecodeMono, NoSoundSaysSo) {
    const auto silent_video = test::generated_media("muet.mp4", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10",
                                                                 "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    try {
        decode_mono(silent_video.string());
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("ffmpeg n'a pas pu lire l'audio de " + silent_video.string() +
                                                  ". Cette caméra a-t-elle bien enregistré du son ?\n",
                                              0),
                  0u)
            << e.what();
    }
}

TEST(DiscoverAngleFolders, OneEntryPerCameraFolderWithVideos) {
    test::TempDir dir;
    test::write_file(dir / "B_PUBLIC" / "c2.MP4", "x");
    test::write_file(dir / "B_PUBLIC" / "c1.mov", "x");
    test::write_file(dir / "B_PUBLIC" / ".cache.mov", "x");
    test::write_file(dir / "B_PUBLIC" / "notes.txt", "x");
    test::write_file(dir / "B_PUBLIC" / "sous" / "deep.mov", "x");
    test::write_file(dir / "A_FACE" / "a.mts", "x");
    test::write_file(dir / ".cachees" / "x.mov", "x");
    test::write_file(dir / "vide" / "lisez-moi.txt", "x");
    test::write_file(dir / "racine.mov", "x");
    const auto angles = discover_angle_folders(dir.path());
    ASSERT_EQ(angles.size(), 2u);
    auto it = angles.begin();
    EXPECT_EQ(it->first, "A_FACE");
    EXPECT_EQ(it->second, (std::vector<std::filesystem::path>{dir / "A_FACE" / "a.mts"}));
    ++it;
    EXPECT_EQ(it->first, "B_PUBLIC");
    EXPECT_EQ(it->second,
              (std::vector<std::filesystem::path>{dir / "B_PUBLIC" / "c1.mov", dir / "B_PUBLIC" / "c2.MP4"}));
    try {
        discover_angle_folders(dir / "absent");
        FAIL() << "expected an error";
    } catch (const beat::NotAFolderError& e) {
        EXPECT_EQ(std::string(e.what()), (dir / "absent").string() + " n'est pas un dossier.");
    }
}

}  // namespace
}  // namespace vireline::ostravel::multicam
