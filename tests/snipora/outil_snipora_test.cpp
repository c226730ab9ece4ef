// The silence cutter run from a shell (`vireline --outil snipora`) against the simulated
// Resolve kept in a file, on French speech made with espeak-ng: what the new timeline holds
// is read back from that file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/resolve/simulateur.h"
#include "support/lancer_vireline.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::snipora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double FPS = 25.0;

struct Spoken {
    double start, end;  // seconds in the file
};

// Pauses and speech, one after the other.
struct Part {
    std::string text;  // empty: a pause
    double pause_s = 0;
};

double duration_of(const fs::path& file) {
    const auto probe = fondation::run({fondation::find_tool("ffprobe"), "-v", "error", "-show_entries",
                                       "format=duration", "-of", "csv=p=0", file.string()});
    const auto d = fondation::lire_reel(probe.stdout_text);
    if (probe.returncode != 0 || !d) throw std::runtime_error("ffprobe: " + probe.stderr_text);
    return *d;
}

// The sentences said by espeak-ng (their own leading and trailing silence trimmed, so that
// what is said starts and ends where the fixture says), the pauses as digital silence, under
// a small moving picture at 25 fps. Fills `spoken` with where each text is heard.
fs::path speech_fixture(const fs::path& dir, const std::vector<Part>& parts, std::vector<Spoken>& spoken) {
    std::vector<std::string> args = {fondation::find_tool("ffmpeg"), "-y", "-hide_banner", "-loglevel", "error"};
    std::string graph;
    double at = 0;
    int n = 0;
    for (const Part& p : parts) {
        if (p.text.empty()) {
            args.insert(args.end(),
                        {"-f", "lavfi", "-t", fondation::decimales(p.pause_s, 3), "-i", "anullsrc=r=48000:cl=mono"});
            at += p.pause_s;
        } else {
            const fs::path raw = dir / ("dit" + std::to_string(n) + ".wav");
            const fs::path said = dir / ("dit" + std::to_string(n) + "_net.wav");
            const auto speak = fondation::run({"espeak-ng", "-v", "fr", "-w", raw.string(), p.text});
            if (speak.returncode != 0) throw std::runtime_error("espeak-ng (paquet espeak-ng) : " + speak.stderr_text);
            const auto trim = fondation::run(
                {fondation::find_tool("ffmpeg"), "-y", "-hide_banner", "-loglevel", "error", "-i", raw.string(), "-af",
                 "silenceremove=start_periods=1:start_threshold=-50dB,areverse,"
                 "silenceremove=start_periods=1:start_threshold=-50dB,areverse,aresample=48000",
                 said.string()});
            if (trim.returncode != 0) throw std::runtime_error("ffmpeg: " + trim.stderr_text);
            const double d = duration_of(said);
            spoken.push_back({at, at + d});
            at += d;
            args.insert(args.end(), {"-i", said.string()});
        }
        graph += "[" + std::to_string(n) + ":a]";
        ++n;
    }
    graph += "concat=n=" + std::to_string(n) + ":v=0:a=1[a]";
    const fs::path out = dir / "discours.mov";
    // clang-format off
    args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-filter_complex", graph, "-map",
                             std::to_string(n) + ":v", "-map", "[a]", "-t", fondation::decimales(at, 3), "-c:v",
                             "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le",
                             out.string()});
    // clang-format on
    const auto made = fondation::run(args);
    if (made.returncode != 0) throw std::runtime_error("ffmpeg: " + made.stderr_text);
    return out;
}

const json* timeline_named(const json& state, const std::string& name) {
    for (const auto& p : state["projets"])
        for (const auto& t : p["timelines"])
            if (t["nom"] == name) return &t;
    return nullptr;
}

TEST(OutilSnipora, SpokenPartsKeptPausesGoneOpenTimelineUnchanged) {
    test::TempDir home, dir;
    std::vector<Spoken> spoken;
    const fs::path clip = speech_fixture(dir.path(),
                                         {{"", 0.8},
                                          {"Bonjour à tous et merci d'être venus.", 0},
                                          {"", 1.2},
                                          {"euh", 0},
                                          {"", 0.9},
                                          {"Aujourd'hui nous parlons du montage.", 0},
                                          {"", 1.5},
                                          {"Merci beaucoup.", 0},
                                          {"", 0.7}},
                                         spoken);
    ASSERT_EQ(spoken.size(), 4u);
    const fs::path state_file = dir / "resolve.json";
    {
        resolve::Simulateur sim;
        ASSERT_FALSE(sim.garder_dans(state_file));
        resolve::Simulateur::Scenario s;
        s.projet = "Conférence";
        s.timeline = "Discours";
        s.fichiers = {clip};
        sim.installer(s);
    }
    const json before = json::parse(test::read_file(state_file));
    ASSERT_NE(timeline_named(before, "Discours"), nullptr);

    const auto run = test::lancer_vireline({"--outil", "snipora"}, home.path(),
                                           {{"VIRELINE_RESOLVE", "simulateur:" + state_file.string()}});
    ASSERT_EQ(run.returncode, 0) << run.stderr_text << run.stdout_text;
    const json result = json::parse(run.stdout_text);
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["timeline_name"], "Discours - Snipora");
    EXPECT_NE(run.stderr_text.find("Clip 1/1 : extraction audio et détection des silences…"), std::string::npos)
        << run.stderr_text;

    const json after = json::parse(test::read_file(state_file));
    EXPECT_EQ((*timeline_named(after, "Discours"))["pistes"], (*timeline_named(before, "Discours"))["pistes"])
        << "the open timeline changed";
    const json* cut = timeline_named(after, "Discours - Snipora");
    ASSERT_NE(cut, nullptr);
    std::vector<std::pair<double, double>> kept;  // seconds of the file
    for (const auto& p : (*cut)["pistes"]["video"][0]["plans"])
        kept.emplace_back(p["source_debut"].get<double>() / FPS, p["source_fin"].get<double>() / FPS);
    ASSERT_EQ(kept.size(), 4u);  // one piece per thing said: each pause of 0.4 s or more is a cut
    EXPECT_EQ(result["clips_appended"], 4);

    const double frame = 1.0 / FPS;
    for (std::size_t i = 0; i < spoken.size(); ++i) {
        // What is said is kept, to the frame...
        EXPECT_LE(kept[i].first, spoken[i].start + frame) << i;
        EXPECT_GE(kept[i].second, spoken[i].end - frame) << i;
        // ...with no more of the pauses than the margins (0.12 s after, 0.08 s before).
        EXPECT_GE(kept[i].first, spoken[i].start - 0.08 - frame) << i;
        EXPECT_LE(kept[i].second, spoken[i].end + 0.12 + frame) << i;
    }
    double said = 0, total = 0;
    for (const auto& s : spoken) said += s.end - s.start;
    for (const auto& k : kept) total += k.second - k.first;
    EXPECT_NEAR(result["new_duration"].get<double>(), total, 1e-3);
    EXPECT_LT(total, said + 4 * 0.2 + 4 * frame);
    EXPECT_GT(result["removed_duration"].get<double>(), 0.8 + 1.2 + 0.9 + 1.5 + 0.7 - 4 * 0.2 - 4 * frame);

    // Filler words need the recogniser: without its model (and no way to fetch it) the run
    // says so and Resolve is left as it was.
    const auto without_model = test::lancer_vireline(
        {"--outil", "snipora", "remplissage=true"}, home.path(),
        {{"VIRELINE_RESOLVE", "simulateur:" + state_file.string()}, {"VIRELINE_PAROLE_URL", "https://127.0.0.1:9/"}});
    EXPECT_EQ(without_model.returncode, 1) << without_model.stderr_text;
    const json refused = json::parse(without_model.stdout_text);
    EXPECT_EQ(refused["ok"], false);
    EXPECT_NE(refused["message"].get<std::string>().find("Le modèle"), std::string::npos) << refused["message"];
    const json unchanged = json::parse(test::read_file(state_file));
    EXPECT_EQ(timeline_named(unchanged, "Discours - Snipora (2)"), nullptr);
}

}  // namespace
}  // namespace vireline::ostravel::snipora
