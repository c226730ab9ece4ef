// The multicam edit run from the shell (`vireline --outil multicam`) against the simulated
// Resolve kept in a file, in both modes, read back: three cameras offset by known amounts (one
// stamped 10:00:00:00), each segment taken at the source position its camera's offset gives.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/multicam/from_timeline.h"
#include "ostravel/resolve/simulateur.h"
#include "support/lancer_vireline.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::multicam {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Has to outlast the camera that ends latest on the music: B_PUBLIC runs from 11.52 s for 45 s and
// stops at 56.52 s. A longer offset or length in cameras() may need this raised too.
constexpr double MUSIC_S = 64.0;

// A live set nothing repeats in: 124 BPM kicks of a strength drawn anew each beat over a crowd
// whose level is drawn anew at irregular moments.
fs::path live_set() {
    // b is the number of the current beat and h the seconds elapsed since it began, both as text
    // for ffmpeg to evaluate at each instant t.
    const std::string b = "floor(t*124/60)";
    const std::string h = "(t-" + b + "*60/124)";
    // A hash of n giving a value from 0 up to 1: it looks random yet is the same on every run, and
    // it holds for as long as n does, so a kick keeps one strength for its whole beat.
    auto draw = [](const std::string& n) { return "mod(abs(sin(" + n + "*12.9898)*43758.5453),1)"; };
    const std::string d = fondation::decimales(MUSIC_S, 3);
    // The strength runs from 0.18 to 0.6. The phase term makes the pitch start near 175 Hz and
    // fall to 55 Hz, and the decay leaves about 1% of the kick when the next beat comes.
    const std::string drums = "aevalsrc=exprs='0.6*(0.3+0.7*" + draw(b) + ")*sin(2*PI*(55*" + h + "+3*(1-exp(-40*" + h +
                              "))))*exp(-9*" + h + ")':s=16000:d=" + d;
    // The level stays between 0.4 and 0.9 and changes at multiples of 2.3 s and 3.7 s, with +1000
    // keeping the two draws from sharing inputs. Without eval=frame the volume would be computed
    // once and stay flat.
    const std::string crowd = "anoisesrc=d=" + d + ":c=pink:r=16000:a=0.2:seed=7,volume='0.4+0.3*" +
                              draw("floor(t/2.3)") + "+0.2*" + draw("floor(t/3.7)+1000") + "':eval=frame";
    return test::generated_media("live_set_64s.wav",
                                 {"-f", "lavfi", "-i", drums, "-f", "lavfi", "-i", crowd, "-filter_complex",
                                  "[0:a][1:a]amix=inputs=2:normalize=0[a]", "-map", "[a]", "-c:a", "pcm_s16le"});
}

// The ground truth of both modes: a moment at music second m is found at second m - offset_s of
// the camera's file.
struct Camera {
    std::string folder;
    double offset_s;  // where its first picture falls on the music
    double length_s;
    std::string timecode;  // empty: none
};

const std::vector<Camera>& cameras() {
    // At 25 frames per second the offsets are whole frames (3.0 s is 75, 11.52 s is 288), so the
    // timeline test can place the clips exactly.
    static const std::vector<Camera> c = {
        {"A_FACE", 3.0, 50.0, ""},
        {"B_PUBLIC", 11.52, 45.0, ""},
        {"C_DOS", 0.0, 42.0, "10:00:00:00"},
    };
    return c;
}

// The camera's picture (tiny) and its own sound: the music from its offset, coloured by its
// microphone.
fs::path camera_file(const Camera& c) {
    // clang-format off
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-ss",
                                     fondation::decimales(c.offset_s, 3), "-t", fondation::decimales(c.length_s, 3),
                                     "-i", live_set().string(), "-map", "0:v", "-map", "1:a", "-af", "highpass=f=120",
                                     "-t", fondation::decimales(c.length_s, 3), "-c:v", "libx264", "-preset",
                                     "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "48000"};
    // clang-format on
    if (!c.timecode.empty()) args.insert(args.end(), {"-timecode", c.timecode});
    // The folder name goes into the file name, which is how check_source_positions later tells
    // which camera a segment came from.
    return test::generated_media("camera_" + c.folder + ".mov", args);
}

ostravel::fondation::RunResult vireline(const std::vector<std::string>& args, const fs::path& home,
                                        const fs::path& etat) {
    // The command runs as its own process, so the state file is the only thing it shares with the
    // test: what it did to the project is read back from there.
    return test::lancer_vireline(args, home, {{"VIRELINE_RESOLVE", "simulateur:" + etat.string()}});
}

// The result points inside etat, so the parsed document must be kept in a variable that outlives
// it; a temporary would leave it dangling. It is nullptr when no project has a timeline of that
// name.
const json* timeline_named(const json& etat, const std::string& nom) {
    for (const auto& p : etat["projets"])
        for (const auto& t : p["timelines"])
            if (t["nom"] == nom) return &t;
    return nullptr;
}

// Plans refer to their media by uid only. An unknown uid gives an empty name, which matches no
// camera and so fails the caller's assertion.
std::string media_file(const json& etat, const std::string& uid) {
    for (const auto& p : etat["projets"])
        for (const auto& m : p["medias"])
            if (m["uid"] == uid) return fs::path(m["proprietes"]["File Path"].get<std::string>()).filename().string();
    return {};
}

// Every segment of the built timeline is read back: its place on the music (from the reference
// sound's own source position) must be where its camera's file shows it.
void check_source_positions(const json& etat, const json& t, double tolerance_s, std::size_t min_segments) {
    // Plan positions count from the timeline's own start frame, not from zero, so this is
    // subtracted before converting to seconds.
    const std::int64_t debut = t["debut"];
    // The rate is stored as text. A missing setting reads as 24 and an unreadable one as 0, which
    // the assertion below stops before it is used as a divisor.
    const double fps = fondation::lire_reel(t["reglages"].value("timelineFrameRate", std::string("24"))).value_or(0);
    ASSERT_GT(fps, 0);
    const json& sons = t["pistes"]["audio"][0]["plans"];
    ASSERT_EQ(sons.size(), 1u);
    EXPECT_EQ(sons[0]["debut"], debut);
    EXPECT_EQ(media_file(etat, sons[0]["media"]), live_set().filename().string());
    const double music_fps = 24.0;  // a sound file takes the project's rate at import
    // The second of the music heard at the very start of the built timeline; it shifts every
    // segment's place when the edit doesn't open on the first sample.
    const double origin_s = sons[0]["source_debut"].get<std::int64_t>() / music_fps;

    const json& plans = t["pistes"]["video"][0]["plans"];
    // A build with next to no cuts would pass the position check almost untested, hence a minimum.
    ASSERT_GE(plans.size(), min_segments);
    std::map<std::string, int> per_camera;
    for (const auto& p : plans) {
        const std::string file = media_file(etat, p["media"]);
        // Folder mode imports copies named after the folder, while timeline mode imports the
        // generated file itself, so either name is accepted.
        const auto cam = std::find_if(cameras().begin(), cameras().end(), [&](const Camera& c) {
            return file == "camera_" + c.folder + ".mov" || file == camera_file(c).filename().string();
        });
        ASSERT_NE(cam, cameras().end()) << file;
        ++per_camera[cam->folder];
        // With an origin of 0 at 25 fps, a plan 500 frames after the start sits at 20 s of music;
        // if it comes from B_PUBLIC, its source must be at 20 - 11.52 = 8.48 s, frame 212.
        const double music_s = origin_s + (p["debut"].get<std::int64_t>() - debut) / fps;
        // Source positions count in the camera file's frames, rendered at 25 per second, whatever
        // the timeline's rate is.
        const double source_s = p["source_debut"].get<std::int64_t>() / 25.0;
        EXPECT_NEAR(source_s, music_s - cam->offset_s, tolerance_s) << file << " at " << music_s;
    }
    EXPECT_EQ(per_camera.size(), 3u) << "a camera never on screen: its source positions go unchecked";
}

TEST(MulticamPipeline, FolderModeSyncsByTheSoundAndTakesEachSegmentAtItsSourcePosition) {
    test::TempDir home, dir;
    for (const auto& c : cameras())
        test::copy_to(camera_file(c), dir / "Concert" / c.folder / ("camera_" + c.folder + ".mov"));
    // A folder with a file but no video in it: the run must report it, leave it out and still
    // succeed with the other three.
    fs::create_directories(dir / "Concert" / "D_VIDE");
    test::write_file(dir / "Concert" / "D_VIDE" / "notes.txt", "rien");
    const fs::path etat = dir / "etat.json";

    const auto r = vireline({"--outil", "multicam", "depuis_dossier=true", "--choix-dossier",
                             (dir / "Concert").string(), "--choix-fichier", live_set().string()},
                            home.path(), etat);
    ASSERT_EQ(r.returncode, 0) << r.stderr_text << r.stdout_text;
    // The whole of stdout has to parse as a single JSON document, so progress and warnings are
    // looked for on stderr.
    const json resultat = json::parse(r.stdout_text);
    EXPECT_EQ(resultat["timeline_name"], "Vistora - Concert");
    EXPECT_EQ(resultat["reference"], live_set().filename().string());
    EXPECT_EQ(resultat["fps"], 25.0);  // the cameras' rate, not the new project's 24
    EXPECT_NEAR(resultat["bpm"].get<double>(), 124.0, 2.0);
    EXPECT_EQ(resultat["angles"], (json{{"A_FACE", "face DJ"}, {"B_PUBLIC", "public"}, {"C_DOS", "derrière le DJ"}}));
    ASSERT_EQ(resultat["sync"].size(), 3u);
    for (const auto& s : resultat["sync"]) {
        const auto cam =
            std::find_if(cameras().begin(), cameras().end(), [&](const Camera& c) { return s["angle"] == c.folder; });
        ASSERT_NE(cam, cameras().end());
        // Half a frame at 25 fps: the offset found from the sound must point to the right picture.
        EXPECT_NEAR(s["offset"].get<double>(), cam->offset_s, 0.02) << s;
        EXPECT_GT(s["score"].get<double>(), 0.6) << s;
        // Holds because live_set() never repeats; a looped piece could match equally well at
        // several offsets.
        EXPECT_EQ(s["ambigu"], false) << s;
    }
    EXPECT_NE(r.stderr_text.find("D_VIDE : aucun fichier vidéo, dossier ignoré."), std::string::npos) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("Construction de la timeline…"), std::string::npos);

    const json e = json::parse(test::read_file(etat));
    const json* t = timeline_named(e, "Vistora - Concert");
    ASSERT_NE(t, nullptr);
    // The 0.02 s allowed on the measured offset, plus a frame and a half for rounding to frames:
    // 0.08 s in all.
    check_source_positions(e, *t, 0.02 + 1.5 / 25.0, 5);
}

TEST(MulticamPipeline, AnUndecodableReferenceIsSaidBeforeAnyImportAndACancelledChooserRunsNothing) {
    test::TempDir home, dir;
    for (const auto& c : cameras()) test::copy_to(camera_file(c), dir / "Concert" / c.folder / "cam.mov");
    // Text under a sound file's name, so the extension alone can't reveal the problem: the file
    // has to be opened.
    test::write_file(dir / "faux.wav", "pas du son");
    const fs::path etat = dir / "etat.json";
    const auto r = vireline({"--outil", "multicam", "depuis_dossier=true", "--choix-dossier",
                             (dir / "Concert").string(), "--choix-fichier", (dir / "faux.wav").string()},
                            home.path(), etat);
    EXPECT_EQ(r.returncode, 1);
    const json resultat = json::parse(r.stdout_text);
    // rfind from position 0 only tests how the message begins, leaving what follows free to
    // change.
    EXPECT_EQ(
        resultat["message"].get<std::string>().rfind(
            "Le son de référence « faux.wav » ne peut pas être lu : rien n'a été importé dans DaVinci Resolve.", 0),
        0u)
        << resultat;
    EXPECT_TRUE(resultat.contains("journal"));
    for (const auto& p : json::parse(test::read_file(etat))["projets"]) EXPECT_TRUE(p["medias"].empty());

    // With neither --choix argument the chooser counts as cancelled. The reply is compared whole,
    // so a cancellation carries no error message or journal.
    const auto annule = vireline({"--outil", "multicam", "depuis_dossier=true"}, home.path(), etat);
    EXPECT_EQ(annule.returncode, 1);
    EXPECT_EQ(json::parse(annule.stdout_text), (json{{"ok", false}, {"annule", true}}));
}

// The open timeline: one camera per track, each clip where the editor put it (one trimmed, one
// stamped 10:00:00:00), the desk recording on an audio track.
TEST(MulticamPipeline, TimelineModeReadsTheTracksAndNeverChangesTheOpenTimeline) {
    test::TempDir home, dir;
    const fs::path etat = dir / "etat.json";
    {
        // The simulator lives only in this block, so it is gone before its file is read and the
        // command works on it.
        resolve::Simulateur sim;
        ASSERT_FALSE(sim.garder_dans(etat));
        auto pm = sim.scriptapp().GetProjectManager();
        auto projet = pm.CreateProject("Live");
        ASSERT_TRUE(projet);
        // Set before the timelines are created, because the frame positions below count at 25 per
        // second.
        ASSERT_TRUE(projet.SetSetting("timelineFrameRate", "25"));
        auto pool = projet.GetMediaPool();
        std::vector<std::string> chemins;
        for (const auto& c : cameras()) chemins.push_back(camera_file(c).string());
        chemins.push_back(live_set().string());
        auto items = pool.ImportMedia(chemins);
        ASSERT_EQ(items.size(), 4u);
        // The second timeline takes the name the tool would give its result, which forces the
        // "(2)" checked below.
        for (const char* nom : {"Live", "Vistora - Live"}) {
            auto t = pool.CreateEmptyTimeline(nom);
            ASSERT_TRUE(t);
            projet.SetCurrentTimeline(t);
        }
        // Timelines are numbered from 1. The loop left "Vistora - Live" current, and the tool
        // works on the current timeline, so "Live" has to be made current again.
        auto ouverte = projet.GetTimelineByIndex(1);
        ASSERT_EQ(ouverte.GetName(), "Live");
        projet.SetCurrentTimeline(ouverte);
        ASSERT_TRUE(ouverte.AddTrack("video"));
        ASSERT_TRUE(ouverte.AddTrack("video"));
        // Only the second track gets a name; the other two must be reported as V1 and V3.
        ASSERT_TRUE(ouverte.SetTrackName("video", 2, "B_PUBLIC"));
        // Each record gives the item, its first and last source frames, 1 for picture or 2 for
        // sound, the track and the timeline frame. Trimming B moves its source and its place by
        // the same 25 frames, so its offset remains (313 - 25) / 25 = 11.52 s.
        const std::int64_t s = ouverte.GetStartFrame();
        // Camera B trimmed: its first second left out.
        const std::vector<resolve::AppendRecord> records = {
            {items[0], 0, 1200, 1, 1, s + 75},         // A at 3 s
            {items[1], 25, 1100, 1, 2, s + 288 + 25},  // B at 11.52 s, from 1 s into its file
            {items[2], 0, 1000, 1, 3, s},              // C (10:00:00:00) at 0 s
            {items[3], 0, 1500, 2, 1, s},              // the desk
        };
        ASSERT_EQ(pool.AppendToTimeline(records).size(), 4u);
    }
    const json e0 = json::parse(test::read_file(etat));
    // Kept from before the run, to be compared whole with the same timeline's tracks afterwards.
    const json avant_pistes = (*timeline_named(e0, "Live"))["pistes"];

    const auto r = vireline({"--outil", "multicam"}, home.path(), etat);
    ASSERT_EQ(r.returncode, 0) << r.stderr_text << r.stdout_text;
    const json resultat = json::parse(r.stdout_text);
    EXPECT_EQ(resultat["timeline_name"], "Vistora - Live (2)");  // the name was taken
    EXPECT_EQ(resultat["reference"], live_set().filename().string());
    EXPECT_EQ(resultat["angles"], (json{{"V1", "face DJ"}, {"B_PUBLIC", "public"}, {"V3", "derrière le DJ"}}));
    // The clips' places already give the offsets in this mode, so no sound match is reported.
    EXPECT_EQ(resultat["sync"], json::array());
    EXPECT_NE(r.stderr_text.find("  B_PUBLIC (public) : 1 clip(s)"), std::string::npos) << r.stderr_text;

    const json e = json::parse(test::read_file(etat));
    EXPECT_EQ((*timeline_named(e, "Live"))["pistes"], avant_pistes) << "the open timeline changed";
    const json* t = timeline_named(e, "Vistora - Live (2)");
    ASSERT_NE(t, nullptr);
    // Tighter than in folder mode: no measured offset adds its error, which leaves only the frame
    // and a half of rounding.
    check_source_positions(e, *t, 1.5 / 25.0, 5);
    // No segment of B from before the part the editor kept.
    for (const auto& p : (*t)["pistes"]["video"][0]["plans"])
        if (media_file(e, p["media"]) == camera_file(cameras()[1]).filename().string())
            EXPECT_GE(p["source_debut"].get<std::int64_t>(), 25);
}

TEST(MulticamPipeline, TimelineModeNeedsTwoCamerasAndSaysWhichTracksWereSkipped) {
    test::TempDir home, dir;
    const fs::path etat = dir / "etat.json";
    {
        resolve::Simulateur sim;
        ASSERT_FALSE(sim.garder_dans(etat));
        auto projet = sim.scriptapp().GetProjectManager().CreateProject("Seul");
        auto pool = projet.GetMediaPool();
        auto items = pool.ImportMedia({camera_file(cameras()[0]).string()});
        ASSERT_EQ(items.size(), 1u);
        auto t = pool.CreateEmptyTimeline("Seul");
        projet.SetCurrentTimeline(t);
        // Left empty on purpose: there are two video tracks but only one with a plan, so counting
        // tracks alone would wrongly let the run go on.
        ASSERT_TRUE(t.AddTrack("video"));
        ASSERT_EQ(pool.AppendToTimeline({{items[0], 0, 100, 1, 1, t.GetStartFrame()}}).size(), 1u);
    }
    const auto r = vireline({"--outil", "multicam"}, home.path(), etat);
    EXPECT_EQ(r.returncode, 1);
    EXPECT_EQ(json::parse(r.stdout_text)["message"],
              "Il faut au moins deux pistes vidéo avec des plans dessus.\nPose une caméra par piste (V1, V2, V3), "
              "synchronisées, puis relance.");
    // The skipped track is named even though the run fails, so the user can see why two tracks
    // weren't enough.
    EXPECT_NE(r.stderr_text.find("  V2 : aucun plan avec un fichier, piste ignorée."), std::string::npos)
        << r.stderr_text;
}

}  // namespace
}  // namespace vireline::ostravel::multicam
