// The beat montage: slots, the clip chosen for each, cuts placed from one origin, and the whole
// montage run from the shell against the simulated Resolve kept in a file, read back.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "ostravel/beat/detect.h"
#include "ostravel/beat/placement.h"
#include "ostravel/beat/selector.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/resolve/images.h"
#include "support/lancer_vireline.h"
#include "support/media.h"
#include "support/musique_synthetique.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::beat {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(BeatSlots, ConsecutivePointsWithTheMusicEndClosingTheLast) {
    struct Cas {
        std::vector<double> points;
        std::optional<double> song;
        std::vector<std::pair<double, double>> slots;
    };
    const std::vector<Cas> cas = {
        {{0, 0.5, 1.0}, 1.8, {{0, 0.5}, {0.5, 1.0}, {1.0, 1.8}}},
        {{0, 0.5, 1.0}, 1.0, {{0, 0.5}, {0.5, 1.0}}},
        {{0, 0.5, 1.0}, std::nullopt, {{0, 0.5}, {0.5, 1.0}}},
        {{0, 0.5, 0.5, 1.0}, std::nullopt, {{0, 0.5}, {0.5, 1.0}}},  // equal points: no empty slot
        {{}, 3.0, {}},
    };
    for (const auto& c : cas) {
        const auto slots = slots_from_cut_points(c.points, c.song);
        ASSERT_EQ(slots.size(), c.slots.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            EXPECT_DOUBLE_EQ(slots[i].start, c.slots[i].first);
            EXPECT_DOUBLE_EQ(slots[i].end, c.slots[i].second);
        }
    }
}

std::vector<Slot> slots_of(int n, double length_s) {
    std::vector<Slot> s;
    for (int i = 0; i < n; ++i) s.push_back({i * length_s, (i + 1) * length_s});
    return s;
}

TEST(BeatSelector, EveryClipInTurnBestFirstEachTimeFurtherIn) {
    const std::vector<ClipCandidate> clips = {{"D", 10, 0.6}, {"C", 10, 0.7}, {"B", 10, 0.8}, {"A", 10, 0.9}};
    const auto sel = select_clips_for_slots(slots_of(6, 2.0), clips, 2);
    ASSERT_EQ(sel.size(), 6u);
    const std::vector<std::string> ids = {"A", "B", "C", "D", "A", "B"};
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(sel[i].clip_id, ids[i]) << i;
    EXPECT_DOUBLE_EQ(sel[0].source_start, 0.0);
    EXPECT_DOUBLE_EQ(sel[4].source_start, 2.0);  // A's second use starts further in
    EXPECT_DOUBLE_EQ(sel[4].source_end, 4.0);
}

// Eight rushes of unequal scores and lengths under a long song: each is shown before any comes
// back, and no second of a clip is shown twice while that clip or another still has unseen
// seconds long enough for the slot.
TEST(BeatSelector, AllRushesBeforeARepeatAndNoSecondTwiceWhileUnseenRemain) {
    std::vector<ClipCandidate> clips;
    for (int i = 0; i < 8; ++i) clips.push_back({"R" + std::to_string(i), 6.0 + 1.5 * i, 0.9 - 0.05 * i});
    const auto slots = slots_of(40, 1.6);
    const auto sel = select_clips_for_slots(slots, clips, 2);
    ASSERT_EQ(sel.size(), slots.size());
    std::set<std::string> first_eight;
    for (std::size_t k = 0; k < 8; ++k) first_eight.insert(sel[k].clip_id);
    EXPECT_EQ(first_eight.size(), 8u);
    std::map<std::string, std::vector<std::pair<double, double>>> shown;
    std::map<std::string, double> seen_s;
    for (std::size_t k = 0; k < sel.size(); ++k) {
        const double length = sel[k].source_end - sel[k].source_start;
        bool unseen_elsewhere = false;
        for (const auto& c : clips) unseen_elsewhere |= c.duration - seen_s[c.clip_id] >= length - 1e-9;
        for (const auto& [a, b] : shown[sel[k].clip_id]) {
            const bool overlaps = sel[k].source_start < b - 1e-9 && a < sel[k].source_end - 1e-9;
            EXPECT_FALSE(overlaps && unseen_elsewhere) << "slot " << k << " replays " << sel[k].clip_id;
        }
        shown[sel[k].clip_id].push_back({sel[k].source_start, sel[k].source_end});
        seen_s[sel[k].clip_id] = std::max(seen_s[sel[k].clip_id], sel[k].source_end);
    }
}

TEST(BeatSelector, ShortClipsCapsAndTheEndOfAClip) {
    // A clip reaching its end starts again from 0.
    auto sel = select_clips_for_slots(slots_of(3, 2.0), {{"A", 5, 0.9}}, 0);
    ASSERT_EQ(sel.size(), 3u);
    EXPECT_DOUBLE_EQ(sel[1].source_start, 2.0);
    EXPECT_DOUBLE_EQ(sel[2].source_start, 0.0);
    // Every clip shorter than the slot: the longest fills it for its own length only.
    sel = select_clips_for_slots(slots_of(1, 3.0), {{"A", 1.0, 0.9}, {"B", 2.0, 0.1}}, 2);
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(sel[0].clip_id, "B");
    EXPECT_DOUBLE_EQ(sel[0].source_end - sel[0].source_start, 2.0);
    // One use each, then the longest for every slot left.
    sel = select_clips_for_slots(slots_of(4, 1.0), {{"A", 5, 0.9}, {"B", 8, 0.5}}, 2, 1);
    ASSERT_EQ(sel.size(), 4u);
    EXPECT_EQ(sel[0].clip_id, "A");
    EXPECT_EQ(sel[1].clip_id, "B");
    EXPECT_EQ(sel[2].clip_id, "B");
    EXPECT_EQ(sel[3].clip_id, "B");
    EXPECT_TRUE(select_clips_for_slots({}, {{"A", 5, 0.9}}).empty());
    EXPECT_TRUE(select_clips_for_slots(slots_of(2, 1.0), {}).empty());
}

// Cuts are rounded once each from one origin: after hundreds of slots whose length is no whole
// number of frames, every cut is still the frame nearest its time. Rounding each length on its
// own (what a per-record frame count does) drifts by more than that.
TEST(BeatPlacement, EveryCutStaysWithinHalfAFrameOfItsTime) {
    for (const double fps : {23.976, 24.0, 25.0, 29.97, 50.0}) {
        for (const double bpm : {123.0, 128.0, 97.3}) {
            const double beat_s = 60.0 / bpm;
            std::vector<Slot> slots;
            for (int k = 0; k < 320; ++k) slots.push_back({0.3 + k * beat_s, 0.3 + (k + 1) * beat_s});
            const auto frames = cut_frames(slots, fps);
            ASSERT_EQ(frames.size(), slots.size() + 1);
            for (std::size_t k = 0; k < slots.size(); ++k)
                ASSERT_LE(std::fabs(frames[k] / fps - slots[k].start), 0.5 / fps + 1e-9)
                    << fps << " " << bpm << " " << k;

            std::int64_t summed = resolve::seconds_to_frames(slots[0].start, fps);
            double worst = 0;
            for (const auto& s : slots) {
                summed += resolve::seconds_to_frames(s.duration(), fps);
                worst = std::max(worst, std::fabs(summed / fps - s.end));
            }
            if (bpm == 123.0 && fps == 25.0) EXPECT_GT(worst, 0.5 / fps) << "the fixture shows no drift";
        }
    }
    EXPECT_TRUE(cut_frames({}, 25).empty());
}

TEST(BeatPlacement, SourceRangeFillsItsSlotAcrossRates) {
    struct Cas {
        std::int64_t timeline;
        double source_fps, timeline_fps;
        std::int64_t expected;
    };
    for (const Cas& c :
         std::vector<Cas>{{18, 25, 24, 19}, {12, 25, 25, 12}, {25, 50, 25, 50}, {10, 24, 29.97, 9}, {0, 25, 24, 0}}) {
        const std::int64_t n = source_frames_for(c.timeline, c.source_fps, c.timeline_fps);
        EXPECT_EQ(n, c.expected) << c.timeline << " " << c.source_fps << " " << c.timeline_fps;
        // Resolve places floor(n × timeline / source) frames: the whole slot, never more than one over.
        const auto placed = static_cast<std::int64_t>(std::floor(n * c.timeline_fps / c.source_fps + 1e-9));
        EXPECT_GE(placed, c.timeline);
    }
}

// --- the shell entry against the simulator kept in a file ---------------------------------

ostravel::fondation::RunResult vireline(const std::vector<std::string>& args, const fs::path& home,
                                        const fs::path& etat) {
    return test::lancer_vireline(args, home, {{"VIRELINE_RESOLVE", "simulateur:" + etat.string()}});
}

const json* timeline_named(const json& etat, const std::string& nom) {
    for (const auto& p : etat["projets"])
        for (const auto& t : p["timelines"])
            if (t["nom"] == nom) return &t;
    return nullptr;
}

TEST(MontageMusical, EveryCutLandsWithinHalfAFrameOfItsBeatReadBackFromTheStateFile) {
    test::TempDir home, dir;
    for (int i = 0; i < 10; ++i) {
        const fs::path clip = test::sharp_moving_clip(2.0 + 0.1 * i, 64, 48, 25);
        test::copy_to(clip, dir / "Rushs" / ("plan" + std::to_string(i) + ".mp4"));
    }
    test::MotifBatterie motif;
    motif.nom = "montage_123";
    motif.bpm = 123.0;
    motif.duree_s = 60.0;
    motif.premier_temps_s = 0.31;
    const fs::path musique = test::generated_media("montage_123bpm_60s.wav", motif.arguments_ffmpeg());
    const fs::path etat = dir / "etat.json";

    const auto r = vireline({"--montage-musical", (dir / "Rushs").string(), musique.string()}, home.path(), etat);
    ASSERT_EQ(r.returncode, 0) << r.stderr_text << r.stdout_text;
    const json resultat = json::parse(r.stdout_text);
    EXPECT_EQ(resultat["timeline_name"], "Pulsora - Rushs");
    EXPECT_EQ(resultat["n_clips_total"], 10);
    EXPECT_NE(r.stderr_text.find("Construction de la timeline..."), std::string::npos);

    // The cuts the montage should make, from the same detection.
    const BeatGrid grid = detect_beats(musique.string());
    const std::vector<double> cuts = beats_to_cut_points(grid.beat_times, 1.0, 0.15, grid.downbeat_phase, grid.energy);
    ASSERT_GT(cuts.size(), 100u);

    const json e = json::parse(test::read_file(etat));
    const json* t = timeline_named(e, "Pulsora - Rushs");
    ASSERT_NE(t, nullptr);
    const double fps = resultat["fps"].get<double>();
    EXPECT_EQ(fps, 25.0);  // the rushes' rate, not the new project's 24
    EXPECT_EQ((*t)["reglages"]["timelineFrameRate"], "25");
    const std::int64_t debut = (*t)["debut"];
    const json& plans = (*t)["pistes"]["video"][0]["plans"];
    ASSERT_EQ(plans.size(), cuts.size()) << "one shot per slot, the last one running to the end of the music";
    EXPECT_EQ(resultat["n_cuts"], cuts.size());

    // The music starts on the timeline's first frame from its own first frame: the origin.
    const json& sons = (*t)["pistes"]["audio"][0]["plans"];
    ASSERT_EQ(sons.size(), 1u);
    EXPECT_EQ(sons[0]["debut"], debut);
    EXPECT_EQ(sons[0]["source_debut"], 0);
    EXPECT_EQ(plans[0]["debut"], debut);  // the first shot covers the intro

    double worst = 0;
    for (std::size_t k = 1; k < plans.size(); ++k) {
        const double cut_s = (plans[k]["debut"].get<std::int64_t>() - debut) / fps;
        worst = std::max(worst, std::fabs(cut_s - cuts[k]));
        EXPECT_EQ(plans[k - 1]["fin"], plans[k]["debut"]) << "a gap or an overlap at cut " << k;
    }
    EXPECT_LE(worst, 0.5 / fps + 1e-9);
    // And the beats found are the clicks made (the detector itself places a beat up to about
    // 35 ms before its click: its own matter, not the placement's).
    EXPECT_GT(test::f_measure(cuts, motif.temps_vrais(), 0.05), 0.97);
    // Pictures only on the video track: the music alone on audio track 1.
    EXPECT_EQ((*t)["pistes"]["audio"].size(), 1u);

    // Another folder of the same name does not touch the first timeline: it makes "… (2)".
    test::copy_to(test::sharp_moving_clip(2.0, 64, 48, 25), dir / "Autre" / "Rushs" / "x.mp4");
    const auto deux = vireline(
        {"--montage-musical", (dir / "Autre" / "Rushs").string(), musique.string(), "--bpm", "123"}, home.path(), etat);
    ASSERT_EQ(deux.returncode, 0) << deux.stderr_text;
    EXPECT_EQ(json::parse(deux.stdout_text)["timeline_name"], "Pulsora - Rushs (2)");
    const json e2 = json::parse(test::read_file(etat));
    EXPECT_EQ((*timeline_named(e2, "Pulsora - Rushs"))["pistes"], (*t)["pistes"]);
}

TEST(MontageMusical, AnUnreadableMusicIsSaidBeforeAnythingReachesResolve) {
    test::TempDir home, dir;
    test::copy_to(test::sharp_moving_clip(1.0, 64, 48, 25), dir / "Rushs" / "a.mp4");
    test::write_file(dir / "faux.wav", "pas du son");
    const fs::path etat = dir / "etat.json";
    const auto r =
        vireline({"--montage-musical", (dir / "Rushs").string(), (dir / "faux.wav").string()}, home.path(), etat);
    EXPECT_EQ(r.returncode, 1);
    const json resultat = json::parse(r.stdout_text);
    EXPECT_EQ(resultat["ok"], false);
    EXPECT_EQ(resultat["message"].get<std::string>().rfind("La musique faux.wav ne peut pas être lue", 0), 0u)
        << resultat;
    const json e = json::parse(test::read_file(etat));
    for (const auto& p : e["projets"]) EXPECT_TRUE(p["medias"].empty()) << "something was imported";

    // An empty folder and a bad command line.
    fs::create_directories(dir / "Vide");
    const auto vide =
        vireline({"--montage-musical", (dir / "Vide").string(), (dir / "faux.wav").string()}, home.path(), etat);
    EXPECT_EQ(vide.returncode, 1);
    EXPECT_NE(vide.stdout_text.find("Aucun fichier vidéo trouvé dans"), std::string::npos);
    EXPECT_EQ(vireline({"--montage-musical", (dir / "Vide").string()}, home.path(), etat).returncode, 2);
}

}  // namespace
}  // namespace vireline::ostravel::beat
