// A sound whose envelope repeats (a steady kick under a slow, regular level change) fits
// several offsets almost equally: the synchronisation must say so rather than answer one of
// them with full confidence. A set where nothing repeats stays sure, and right.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "ostravel/multicam/sections.h"
#include "ostravel/multicam/sync.h"
#include "support/media.h"

namespace vireline::ostravel::multicam {
namespace {

std::vector<double> envelope_of(const std::filesystem::path& p) { return envelope(decode_mono(p.string())); }

// A kick every 0.5 s (120 BPM), every hit alike but for the level `level` (an expression of t).
std::string kick_under(const std::string& level) {
    return "(" + level + ")*sin(2*PI*(55*mod(t,0.5)+3*(1-exp(-40*mod(t,0.5)))))*exp(-9*mod(t,0.5))";
}

// 60 s, the level rising and falling every 8 s, and a camera of 30 s from 2.35 s.
std::pair<std::filesystem::path, std::filesystem::path> regular_kick_set() {
    const auto reference = test::generated_media(
        "kick_regulier_60s.wav",
        {"-f", "lavfi", "-i", "aevalsrc='" + kick_under("0.6+0.35*sin(2*PI*t/8)") + "':s=8000:d=60"});
    const auto camera =
        test::generated_media("kick_regulier_camera.wav", {"-ss", "2.35", "-t", "30", "-i", reference.string()});
    return {reference, camera};
}

TEST(SyncAmbiguity, ARepeatingEnvelopeIsReportedAmbiguousNeverSurelyWrong) {
    // 120 BPM, every kick alike, the level rising and falling every 8 s: offsets 8 s apart fit.
    const auto [reference, camera] = regular_kick_set();
    const SyncResult r = best_offset(envelope_of(reference), envelope_of(camera));
    const bool right = std::abs(r.offset - 2.35) < 0.02;
    EXPECT_TRUE(r.ambiguous()) << "offset " << r.offset << " score " << r.score << " runner-up " << r.runner_up_offset
                               << " " << r.runner_up_score;
    if (!right) EXPECT_NEAR(std::remainder(r.offset - 2.35, 8.0), 0.0, 0.02) << "not even one of the fits";
}

TEST(SyncAmbiguity, ASetWhereNothingRepeatsIsSureAndRight) {
    // Kick strength and crowd level drawn anew: one offset only.
    const std::string b = "floor(t*124/60)";
    const std::string h = "(t-" + b + "*60/124)";
    auto draw = [](const std::string& n) { return "mod(abs(sin(" + n + "*12.9898)*43758.5453),1)"; };
    const std::string drums = "aevalsrc=exprs='0.6*(0.3+0.7*" + draw(b) + ")*sin(2*PI*(55*" + h + "+3*(1-exp(-40*" + h +
                              "))))*exp(-9*" + h + ")':s=8000:d=60";
    const std::string crowd = "anoisesrc=d=60:c=pink:r=8000:a=0.2:seed=3,volume='0.4+0.3*" + draw("floor(t/2.3)") +
                              "+0.2*" + draw("floor(t/3.7)+1000") + "':eval=frame";
    const auto reference =
        test::generated_media("set_irregulier_60s.wav", {"-f", "lavfi", "-i", drums, "-f", "lavfi", "-i", crowd,
                                                         "-filter_complex", "[0:a][1:a]amix=inputs=2:normalize=0"});
    const auto camera = test::generated_media(
        "set_irregulier_camera.wav", {"-ss", "7.5", "-t", "30", "-i", reference.string(), "-af", "highpass=f=150"});
    const SyncResult r = best_offset(envelope_of(reference), envelope_of(camera));
    EXPECT_NEAR(r.offset, 7.5, 0.02);
    EXPECT_FALSE(r.ambiguous()) << "score " << r.score << " runner-up " << r.runner_up_offset << " "
                                << r.runner_up_score;
    EXPECT_LT(r.runner_up_score, r.score);
}

// The same kick under one slow swell and fade: the envelopes still fit every beat almost alike,
// the waveforms (how loud each hit is) only the true offset. A sound that truly repeats stays
// ambiguous on the waveforms too.
TEST(SyncAmbiguity, ASwellingKickIsSettledOnTheWaveformsATrueRepeatIsNot) {
    const std::string kick = kick_under("0.15+0.8*pow(sin(PI*t/70),2)");
    const auto source =
        test::generated_media("kick_houle_70s.wav", {"-f", "lavfi", "-i", "aevalsrc='" + kick + "':s=8000:d=70"});
    const auto reference =
        test::generated_media("kick_houle_reference.wav", {"-ss", "2.345", "-t", "60", "-i", source.string()});
    const auto camera = test::generated_media("kick_houle_camera.wav", {"-t", "40", "-i", source.string()});
    const SyncResult envelopes_only = best_offset(envelope_of(reference), envelope_of(camera));
    EXPECT_TRUE(envelopes_only.ambiguous() || std::abs(envelopes_only.offset + 2.345) > 0.02)
        << "the fixture no longer shows what the envelopes cannot tell: " << envelopes_only.offset;
    const SyncResult r = sync_to_reference(reference.string(), {camera.string()}).at(camera.string());
    EXPECT_NEAR(r.offset, -2.345, 0.001);
    EXPECT_FALSE(r.ambiguous()) << "runner-up " << r.runner_up_offset << " " << r.runner_up_score << " of " << r.score;

    const auto [repeat, repeat_camera] = regular_kick_set();
    const SyncResult again = sync_to_reference(repeat.string(), {repeat_camera.string()}).at(repeat_camera.string());
    EXPECT_TRUE(again.ambiguous()) << again.offset;
}

}  // namespace
}  // namespace vireline::ostravel::multicam
