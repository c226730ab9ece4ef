// The silence cutter against the simulated Resolve, in process: the open timeline's clips of
// V1 with their sound generated so that the silences are known to the frame, the recogniser
// replaced by the replaying stand-in.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ostravel/resolve/construction.h"
#include "ostravel/resolve/simulateur.h"
#include "ostravel/snipora/pipeline.h"
#include "support/media.h"
#include "support/moteur_parole_rejoue.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::snipora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::vector<std::string> VIDEO = {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25"};
const std::vector<std::string> H264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// 6 s: a tone, silent from 1.0 to 2.5 s and from 3.5 to 4.5 s.
fs::path speech_like() {
    return test::generated_media(
        "snipora_parole.mov",
        join({VIDEO,
              {"-f", "lavfi", "-i",
               "aevalsrc=0.3*sin(2*PI*440*t)*(lt(t\\,1)+between(t\\,2.5\\,3.5)+gte(t\\,4.5)):s=48000:d=6"},
              H264,
              {"-c:a", "pcm_s16le", "-t", "6"}}));
}
fs::path picture_only() { return test::generated_media("snipora_muet.mov", join({VIDEO, H264, {"-t", "2"}})); }
fs::path silent_clip() {
    return test::generated_media(
        "snipora_silence.mov",
        join({VIDEO, {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo"}, H264, {"-c:a", "pcm_s16le", "-t", "3"}}));
}
// 4 s of unbroken tone on 8 channels.
fs::path eight_channels() {
    return test::generated_media("snipora_8canaux.mov",
                                 join({VIDEO,
                                       {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000", "-af",
                                        "pan=7.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0|c6=c0|c7=c0"},
                                       H264,
                                       {"-c:a", "pcm_s16le", "-t", "4"}}));
}

struct Piece {
    std::string clip;
    std::int64_t start, end;  // source frames
};

std::vector<Piece> pieces(const resolve::Timeline& timeline, const std::string& type = "video") {
    std::vector<Piece> out;
    for (const auto& item : resolve::list_track_items(timeline, type, 1)) {
        const auto media = item.GetMediaPoolItem();
        out.push_back({media ? media.GetName() : item.GetName(), item.GetSourceStartFrame(), item.GetSourceEndFrame()});
    }
    return out;
}

resolve::Timeline timeline_named(const resolve::Project& project, const std::string& name) {
    for (int i = 1; i <= project.GetTimelineCount(); ++i)
        if (auto t = project.GetTimelineByIndex(i); t.GetName() == name) return t;
    return {};
}

parole::FabriqueMoteur never_asked() {
    return []() -> parole::MoteurParole& { throw std::logic_error("no words were needed"); };
}

TEST(SniporaPipeline, NewTimelineWithoutThePausesAndTheOpenOneUntouched) {
    resolve::Simulateur sim;
    resolve::Simulateur::Scenario s;
    s.projet = "Interview";
    s.timeline = "Entretien";
    s.fichiers = {speech_like(), picture_only(), silent_clip()};
    const std::int64_t t0 = 90000;  // a new timeline's first frame at 25 fps
    s.plans = {
        // An end at the clip's frame count is refused: every clip ends one frame short.
        {0, 0, 149, t0, {}, {}},         // the speech
        {1, 0, 49, t0 + 174, {}, {}},    // after a one-second gap: picture without sound
        {2, 0, 74, t0 + 223, {}, {}},    // all silent
        {0, 25, 149, t0 + 297, {}, {}},  // the speech again, from its second second
    };
    resolve::Timeline open = sim.installer(s);
    auto project = sim.scriptapp().GetProjectManager().GetCurrentProject();
    auto pool = project.GetMediaPool();
    // A compound clip (no file behind it) at the end, and the wanted name already taken.
    const auto compound = sim.ajouter_clip_genere("Composé 1", 25, 100, "Compound", true);
    ASSERT_EQ(pool.AppendToTimeline({{compound, 0, 50, {}, 1, t0 + 421}}).size(), 1u);
    ASSERT_TRUE(pool.CreateEmptyTimeline("Entretien - Snipora"));
    project.SetCurrentTimeline(open);
    const auto before = pieces(open);
    const auto before_audio = pieces(open, "audio");

    std::vector<std::string> lines;
    const json r = process_current_timeline(
        sim.scriptapp(), {}, [&](const std::string& l) { lines.push_back(l); }, never_asked());

    EXPECT_EQ(r["timeline_name"], "Entretien - Snipora (2)");
    const resolve::Timeline cut = timeline_named(project, "Entretien - Snipora (2)");
    ASSERT_TRUE(cut);
    EXPECT_EQ(project.GetCurrentTimeline().GetName(), "Entretien - Snipora (2)");

    // The speech keeps its margins around each pause (0.12 s after, 0.08 s before), within a
    // frame; the picture without sound and the compound clip go on whole; the silent clip is gone.
    const std::string speech = speech_like().filename().string();
    const std::vector<Piece> want = {
        {speech, 0, 28},  {speech, 60, 90},   {speech, 110, 149},   {picture_only().filename().string(), 0, 49},
        {speech, 61, 91}, {speech, 111, 149}, {"Composé 1", 0, 50},
    };
    const auto got = pieces(cut);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].clip, want[i].clip) << i;
        EXPECT_NEAR(got[i].start, want[i].start, 1) << i;
        EXPECT_NEAR(got[i].end, want[i].end, 1) << i;
        EXPECT_LT(got[i].start, got[i].end) << i;
    }
    // Each piece brings its own sound.
    EXPECT_EQ(pieces(cut, "audio").size(), got.size() - 1);  // the picture-only clip has none

    EXPECT_EQ(r["clips_appended"], got.size());
    EXPECT_EQ(r["kept_whole"],
              (json::array(
                  {{{"clip", picture_only().filename().string()}, {"raison", "le fichier n'a pas de son"}},
                   {{"clip", "Composé 1"}, {"raison", "pas de fichier derrière ce clip (clip composé ou généré)"}}})));
    EXPECT_EQ(r["all_silent"], json::array({silent_clip().filename().string()}));
    EXPECT_NEAR(r["original_duration"].get<double>(), (149 + 49 + 74 + 124 + 50) / 25.0, 1e-6);
    EXPECT_NEAR(r["removed_duration"].get<double>(),
                r["original_duration"].get<double>() - r["new_duration"].get<double>(), 1e-3);
    EXPECT_NEAR(r["new_duration"].get<double>(), (28 + 30 + 39 + 49 + 30 + 38 + 50) / 25.0, 4 / 25.0);
    EXPECT_EQ(r["srt_path"], nullptr);

    // The open timeline is as it was.
    const auto after = pieces(open);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].start, before[i].start);
        EXPECT_EQ(after[i].end, before[i].end);
    }
    EXPECT_EQ(pieces(open, "audio").size(), before_audio.size());

    // Progress: one line per step, in the editor's language.
    const auto has = [&](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    EXPECT_TRUE(has("Clip 1/5 : extraction audio et détection des silences…"));
    EXPECT_TRUE(has("Clip 3/5 : « " + silent_clip().filename().string() +
                    " » est entièrement silencieux : retiré de la nouvelle timeline."));
    EXPECT_TRUE(has("Construction de la nouvelle timeline…"));
}

TEST(SniporaPipeline, NothingLeftIsSaidAndNothingIsCreated) {
    resolve::Simulateur sim;
    resolve::Simulateur::Scenario s;
    s.timeline = "Vide";
    s.fichiers = {silent_clip()};
    sim.installer(s);
    auto project = sim.scriptapp().GetProjectManager().GetCurrentProject();
    const int timelines = project.GetTimelineCount();
    try {
        process_current_timeline(sim.scriptapp(), {}, {}, never_asked());
        FAIL() << "an all-silent timeline gave a result";
    } catch (const resolve::ResolveConnectionError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Après découpe, il ne reste aucun segment à garder sur la timeline — vérifie le seuil de silence et "
                  "les réglages.");
    }
    EXPECT_EQ(project.GetTimelineCount(), timelines);

    // No clip on V1 at all.
    ASSERT_TRUE(project.GetMediaPool().CreateEmptyTimeline("Rien"));
    project.SetCurrentTimeline(timeline_named(project, "Rien"));
    try {
        process_current_timeline(sim.scriptapp(), {}, {}, never_asked());
        FAIL() << "an empty timeline gave a result";
    } catch (const resolve::ResolveConnectionError& e) {
        EXPECT_EQ(std::string(e.what()), "Aucun clip sur la piste vidéo 1 de la timeline active.");
    }
}

TEST(SniporaPipeline, FillersAndSubtitlesFromTheRecogniserOnEightChannelSound) {
    resolve::Simulateur sim;
    resolve::Simulateur::Scenario s;
    s.timeline = "Vlog";
    s.fichiers = {eight_channels()};
    sim.installer(s);
    // The tone never stops: only the words can be cut. "quoi" in the flow of the sentence
    // stays; "euh" goes; "voilà" between two pauses goes.
    test::MoteurParoleRejoue engine(json::parse(R"({"langue": "fr", "segments": [
        {"mots": [[0.10, 0.30, " Tu"], [0.32, 0.55, " fais"], [0.57, 0.80, " quoi"], [0.82, 0.95, " ce"],
                  [0.97, 1.30, " soir ?"], [1.60, 2.00, " Euh,"], [2.05, 2.30, " demain"]]},
        {"mots": [[2.90, 3.20, " voilà."], [3.60, 3.90, " Bon."]]}]})"));
    fondation::config::CutSettings settings;
    settings.remove_filler_words = true;
    settings.generate_subtitles = true;
    int built = 0;
    test::TempDir srt_folder;
    std::vector<std::string> lines;
    const json r = process_current_timeline(
        sim.scriptapp(), settings, [&](const std::string& l) { lines.push_back(l); },
        [&]() -> parole::MoteurParole& {
            ++built;
            return engine;
        },
        srt_folder.path());
    EXPECT_EQ(built, 1);
    ASSERT_EQ(engine.appels().size(), 1u);
    EXPECT_NEAR(static_cast<double>(engine.appels()[0].echantillons), 4 * 16000, 16000 / 25);
    EXPECT_EQ(engine.appels()[0].langue, "fr");
    EXPECT_EQ(r["fillers_removed"], 2);

    auto project = sim.scriptapp().GetProjectManager().GetCurrentProject();
    const auto got = pieces(timeline_named(project, "Vlog - Snipora"));
    // Cut: "Euh," widened by 0.05 s up to the words around it, [1.55, 2.05]; "voilà." [2.85, 3.25].
    const std::vector<std::pair<std::int64_t, std::int64_t>> want = {{0, 39}, {51, 71}, {81, 99}};
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].start, want[i].first) << i;
        EXPECT_EQ(got[i].end, want[i].second) << i;
    }

    // The subtitles follow the cut: what is heard where it is now heard, the fillers gone
    // from the text. No script places them on a track: the file is left for the editor.
    const fs::path srt = srt_folder / "Vlog - Snipora.srt";
    EXPECT_EQ(r["srt_path"], srt.string());
    ASSERT_TRUE(fs::exists(srt));
    EXPECT_EQ(test::read_file(srt),
              "1\n00:00:00,100 --> 00:00:01,560\nTu fais quoi ce soir ? demain\n\n"
              "2\n00:00:02,720 --> 00:00:03,720\nBon.\n");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Import automatique des sous-titres impossible — fichier SRT généré ici, à importer "
                        "manuellement : " +
                            srt.string()),
              lines.end());
    // A second run on the same timeline never writes over the first file.
    project.SetCurrentTimeline(timeline_named(project, "Vlog"));
    const json again = process_current_timeline(
        sim.scriptapp(), settings, {}, [&]() -> parole::MoteurParole& { return engine; }, srt_folder.path());
    EXPECT_EQ(again["timeline_name"], "Vlog - Snipora (2)");
    EXPECT_EQ(again["srt_path"], (srt_folder / "Vlog - Snipora (2).srt").string());
}

}  // namespace
}  // namespace vireline::ostravel::snipora
