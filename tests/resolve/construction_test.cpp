#include <gtest/gtest.h>

#include "clips_test_support.h"
#include "ostravel/resolve/construction.h"
#include "ostravel/resolve/images.h"
#include "ostravel/resolve/simulateur.h"
#include "ostravel/resolve/temps_source.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::resolve {
namespace {

namespace fs = std::filesystem;
using test::clip_timecode;

const char* const CAUSES =
    ". Causes habituelles : la zone visée est déjà occupée (le son d'un clip cherche une piste audio libre), les "
    "points d'entrée/sortie sortent des bornes du média, ou la piste est verrouillée.";

// A simulator with an open project at `cadence` and its media pool.
class SurSimulateur : public ::testing::Test {
protected:
    Simulateur sim;
    Resolve resolve = sim.scriptapp();
    ProjectManager pm = resolve.GetProjectManager();
    Project projet = pm.CreateProject("Essai");
    MediaPool pool = projet.GetMediaPool();

    void cadence(const std::string& c) {
        ASSERT_TRUE(projet.SetSetting("timelineFrameRate", c));
        EXPECT_FALSE(projet.SetSetting("timelinePlaybackFrameRate", c));  // only the settings window
        EXPECT_EQ(projet.GetSetting("timelinePlaybackFrameRate"), c);     // follows the project's rate
    }
    MediaPoolItem importer(const fs::path& p) {
        auto items = pool.ImportMedia({p.string()});
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? MediaPoolItem() : items.front();
    }
    std::string erreur(const std::function<void()>& f) {
        try {
            f();
        } catch (const ResolveConnectionError& e) {
            return e.what();
        }
        return "(aucune erreur)";
    }
};

// The frame-space rules: seconds of a 50 fps rush whose timecode starts at 10:00:00:00 become
// source frames in 50 fps from the file's first frame (the timecode adds nothing); on a 25 fps
// timeline each lasts half as many frames, rounded down.
TEST_F(SurSimulateur, SegmentsOfA50FpsTimecodedRushOnA25FpsTimeline) {
    cadence("25");
    MediaPoolItem clip = importer(clip_timecode("50", "10:00:00:00", 3.0));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip.GetClipProperty("FPS"), "50");
    EXPECT_EQ(clip.GetClipProperty("Frames"), "150");
    EXPECT_EQ(clip.GetClipProperty("Start"), "10:00:00:00");

    const double fps = source_fps(clip, 25.0);
    ASSERT_EQ(fps, 50.0);
    struct Segment {
        double debut_s, fin_s;
    };
    const Segment segments[] = {{0.5, 1.3}, {2.01, 2.99}, {0.0, 0.3}};
    std::vector<AppendRecord> records;
    for (const auto& s : segments) {
        auto frames = append_frames(clip, s.debut_s, s.fin_s, 25.0);
        ASSERT_TRUE(frames);
        AppendRecord r;
        r.mediaPoolItem = clip;
        r.startFrame = frames->startFrame;
        r.endFrame = frames->endFrame;
        records.push_back(r);
    }
    Timeline t = build_new_timeline_with_segments(projet, pool, "Coupée", records);
    ASSERT_TRUE(t);
    EXPECT_EQ(projet.GetCurrentTimeline().GetUniqueId(), t.GetUniqueId());
    EXPECT_EQ(t.GetStartFrame(), 90000);  // 01:00:00:00 at 25 fps

    auto items = list_track_items(t, "video", 1);
    ASSERT_EQ(items.size(), 3u);
    // 100.5 rounds to even; 149.5 would reach the clip's last frame, which an endFrame may not
    // (149 kept); 15 source frames at 50 fps are 7.5 timeline frames -> 7 (rounded down).
    // GetSourceEndFrame is inclusive across rates: one below the end sent.
    const std::int64_t attendus[][3] = {{25, 65, 20}, {100, 149, 24}, {0, 15, 7}};
    std::int64_t position = t.GetStartFrame();
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].GetSourceStartFrame(), attendus[i][0]);
        EXPECT_EQ(items[i].GetSourceEndFrame(), attendus[i][1] - 1);
        EXPECT_EQ(items[i].GetLeftOffset(), attendus[i][0]);
        // End to end, each lasting its source length at the timeline's rate.
        EXPECT_EQ(items[i].GetStart(), position);
        EXPECT_EQ(items[i].GetDuration(), attendus[i][2]);
        position += attendus[i][2];
        // Back to seconds of the file, as asked (to the source frame).
        const SourceSeconds sec = source_seconds(items[i], 25.0);
        EXPECT_NEAR(sec.in_s, attendus[i][0] / 50.0, 1e-9);
        EXPECT_NEAR(sec.out_s, attendus[i][1] / 50.0, 1e-9);
        EXPECT_FALSE(sec.retimed);
    }
    // 0.8 s asked is 0.8 s placed, not the 0.4 s that source frames counted at the timeline's rate would give.
    EXPECT_DOUBLE_EQ(frames_to_seconds(static_cast<double>(items[0].GetDuration()), 25.0), 0.8);
    // The sound went along on audio track 1.
    EXPECT_EQ(list_track_items(t, "audio", 1).size(), 3u);
}

TEST_F(SurSimulateur, StartFrameOfTimecodedClipsFollowsTheirOwnRate) {
    struct Cas {
        std::string rate, timecode;
        std::string start;
    };
    // "Start" is the timecode text in the clip's own rate (its frame count written non-drop).
    const Cas cas[] = {{"25", "10:00:00:00", "10:00:00:00"},
                       {"50", "10:00:00:00", "10:00:00:00"},
                       {"30000/1001", "10:00:00;00", "09:59:24:00"},
                       {"25", "00:00:01:05", "00:00:01:05"}};
    for (const auto& c : cas) {
        MediaPoolItem clip = importer(clip_timecode(c.rate, c.timecode, 1.0, false));
        EXPECT_EQ(clip.GetClipProperty("Start"), c.start) << c.rate << " " << c.timecode;
        EXPECT_EQ(clip.GetClipProperty("Type"), "Video");
        EXPECT_EQ(clip.GetClipProperty("Resolution"), "160x120");
    }
}

TEST_F(SurSimulateur, AnAppendAnsweredWithNothingInItsListRaisesNamingWhatWasAppended) {
    cadence("25");
    MediaPoolItem clip = importer(clip_timecode("25", "00:00:00:00", 1.0));
    projet.SetCurrentTimeline(pool.CreateEmptyTimeline("T"));
    AppendRecord r;
    r.mediaPoolItem = clip;

    Timeline t = projet.GetCurrentTimeline();

    sim.refuser("AppendToTimeline", Liste{Valeur()}, 1);  // a one-element list holding nothing
    EXPECT_EQ(erreur([&] { append_verifie(pool, t, {r}, "les plans du bout d'essai"); }),
              std::string("AppendToTimeline a refusé les plans du bout d'essai") + CAUSES);
    sim.refuser("AppendToTimeline", Valeur(), 1);  // nothing at all
    EXPECT_NE(erreur([&] { append_verifie(pool, t, {r}, "x"); }), "(aucune erreur)");
    sim.refuser("AppendToTimeline", Liste{}, 1);  // an empty list
    EXPECT_NE(erreur([&] { append_verifie(pool, t, {r}, "x"); }), "(aucune erreur)");

    // Resolve's own refusal: the second record leaves the media's bounds.
    AppendRecord hors = r;
    hors.startFrame = 10;
    hors.endFrame = 26;
    EXPECT_EQ(erreur([&] {
                  append_verifie(pool, t, {r, hors}, "les segments");
              }),
              std::string("AppendToTimeline a refusé les segments") + CAUSES);
    auto placed = append_verifie(pool, t, {r}, "le plan");
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_TRUE(placed[0]);

    // A record aimed at an occupied span answers a phantom item: the list looks complete,
    // the tracks say otherwise.
    AppendRecord occupe = r;
    occupe.startFrame = 0;
    occupe.endFrame = 5;
    occupe.recordFrame = t.GetStartFrame();
    const auto reponse = pool.AppendToTimeline({occupe});
    ASSERT_TRUE(append_complet(reponse));
    EXPECT_EQ(reponse[0].GetUniqueId(), "");
    EXPECT_EQ(erreur([&] { append_verifie(pool, t, {occupe}, "le plan en collision"); }),
              std::string("AppendToTimeline a refusé le plan en collision") + CAUSES);
}

TEST_F(SurSimulateur, BuildersRaiseWhenTheNameIsTakenAndNameTheirParts) {
    cadence("25");
    MediaPoolItem clip = importer(clip_timecode("25", "00:00:00:00", 1.0));
    AppendRecord r;
    r.mediaPoolItem = clip;
    ASSERT_TRUE(pool.CreateEmptyTimeline("Prise"));
    EXPECT_EQ(erreur([&] { build_beat_timeline(projet, pool, "Prise", {r}, std::nullopt); }),
              "Échec de création de la timeline 'Prise'.");

    AppendRecord trop_long = r;
    trop_long.startFrame = 0;
    trop_long.endFrame = 500;
    EXPECT_EQ(erreur([&] { build_new_timeline_with_segments(projet, pool, "A", {trop_long}); }),
              std::string("AppendToTimeline a refusé les segments de la timeline coupée") + CAUSES);
    EXPECT_EQ(erreur([&] { build_multicam_timeline(projet, pool, "B", {trop_long}, std::nullopt); }),
              std::string("AppendToTimeline a refusé les plans du multicam") + CAUSES);
    EXPECT_EQ(erreur([&] { build_multicam_timeline(projet, pool, "C", {}, trop_long); }),
              std::string("AppendToTimeline a refusé la piste son de référence") + CAUSES);
    EXPECT_EQ(erreur([&] { build_beat_timeline(projet, pool, "D", {trop_long}, std::nullopt); }),
              std::string("AppendToTimeline a refusé les plans du montage au beat") + CAUSES);
    EXPECT_EQ(erreur([&] { build_beat_timeline(projet, pool, "E", {}, trop_long); }),
              std::string("AppendToTimeline a refusé la piste musique") + CAUSES);
}

TEST_F(SurSimulateur, MulticamRecordsSitWhereTheirRecordFrameSaysWithTheReferenceSound) {
    cadence("25");
    MediaPoolItem camera = importer(clip_timecode("50", "10:00:00:00", 3.0));
    MediaPoolItem son = importer(vireline::test::audio_only_mov(3.0));
    ASSERT_TRUE(camera && son);
    // Source frames from the file's first frame, whatever its 10:00:00:00 timecode; record
    // frames counted from the timeline's first frame (the builder makes them absolute).
    auto plan = [&](std::int64_t debut, std::int64_t fin, std::int64_t record) {
        AppendRecord r;
        r.mediaPoolItem = camera;
        r.startFrame = debut;
        r.endFrame = fin;
        r.mediaType = 1;
        r.trackIndex = 1;
        r.recordFrame = record;
        return r;
    };
    AppendRecord reference;
    reference.mediaPoolItem = son;
    reference.startFrame = 0;
    reference.endFrame = 50;
    reference.mediaType = 2;
    reference.trackIndex = 1;
    reference.recordFrame = 0;
    // Two shots with a gap between frames 10 and 20 that no camera covered.
    Timeline t = build_multicam_timeline(projet, pool, "Multicam", {plan(0, 20, 0), plan(40, 80, 20)}, reference);
    auto video = list_track_items(t, "video", 1);
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[0].GetStart() - t.GetStartFrame(), 0);
    EXPECT_EQ(video[0].GetDuration(), 10);
    EXPECT_EQ(video[1].GetStart() - t.GetStartFrame(), 20);
    EXPECT_EQ(video[1].GetDuration(), 20);
    auto audio = list_track_items(t, "audio", 1);
    ASSERT_EQ(audio.size(), 1u);  // picture-only shots left the audio track to the reference
    EXPECT_EQ(audio[0].GetMediaPoolItem().GetUniqueId(), son.GetUniqueId());
    EXPECT_EQ(audio[0].GetDuration(), 50);
}

// Scripts cannot change the playback rate (Resolve refuses every form): the check tells the
// user where to change it and changes nothing.
TEST_F(SurSimulateur, PlaybackRateMismatchIsReportedWithoutTryingTheRefusedWrite) {
    cadence("24");
    Timeline t = pool.CreateEmptyTimeline("Montage 50");
    ASSERT_TRUE(t.SetSetting("useCustomSettings", "1"));
    ASSERT_TRUE(t.SetSetting("timelineFrameRate", "50"));
    sim.oublier_appels();
    auto message = cadence_de_lecture(projet, t);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message,
              "Lecture saccadée : le projet lit à 24 i/s une timeline à 50 i/s. Fichier → Réglages du projet → Master "
              "Settings → Playback frame rate : 50, puis Enregistrer.");
    EXPECT_EQ(projet.GetSetting("timelinePlaybackFrameRate"), "24");
    auto appels = sim.appels();
    EXPECT_EQ(std::find(appels.begin(), appels.end(), "Project.SetSetting"), appels.end());
}

TEST_F(SurSimulateur, PlaybackRateCheckGivesNothingWhenAlignedAcceptedOrUnreadable) {
    cadence("25");
    Timeline t = pool.CreateEmptyTimeline("T");
    sim.oublier_appels();
    sim.refuser("Timeline.GetSetting", "25.005");  // within 0.01: nothing, and nothing changed
    EXPECT_FALSE(cadence_de_lecture(projet, t));
    auto appels = sim.appels();
    EXPECT_EQ(std::find(appels.begin(), appels.end(), "Project.SetSetting"), appels.end());

    sim.refuser("Timeline.GetSetting", "abc");  // not a number
    EXPECT_FALSE(cadence_de_lecture(projet, t));

    sim.refuser("Timeline.GetSetting", 25.0);  // the rate as a number, as Resolve may answer
    EXPECT_FALSE(cadence_de_lecture(projet, t));

    sim.refuser("Timeline.GetSetting", "29.97");
    sim.refuser("Project.GetSetting", "");  // an empty playback rate counts as 0
    auto message = cadence_de_lecture(projet, t);
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("le projet lit à 0 i/s une timeline à 29.97 i/s"), std::string::npos) << *message;

    sim.refuser_si("Timeline.GetSetting", [](const Liste&) -> bool { throw ErreurScripting("panne"); });
    EXPECT_FALSE(cadence_de_lecture(projet, t));  // never raises
}

TEST_F(SurSimulateur, AGeneratedClipHasNoSourceFile) {
    MediaPoolItem titre = sim.ajouter_clip_genere("Titre 1", 25, 125);
    EXPECT_EQ(titre.GetClipProperty("File Path"), "");
    EXPECT_EQ(
        erreur([&] { get_source_file_path(titre); }),
        "Le clip 'Titre 1' n'a pas de fichier source sur disque (clip composé, générateur, etc.) — non supporté.");
    fs::path rush = clip_timecode("25", "00:00:00:00", 1.0);
    MediaPoolItem clip = importer(rush);
    EXPECT_EQ(get_source_file_path(clip), rush.string());
}

TEST_F(SurSimulateur, ListTrackItemsInOrderAndEmptyForEmptyOrAbsentTracks) {
    cadence("25");
    MediaPoolItem clip = importer(clip_timecode("25", "00:00:00:00", 1.0));
    Timeline t = pool.CreateEmptyTimeline("T");
    projet.SetCurrentTimeline(t);
    EXPECT_TRUE(list_track_items(t).empty());
    EXPECT_TRUE(list_track_items(t, "video", 7).empty());
    EXPECT_TRUE(list_track_items(t, "subtitle", 1).empty());
    auto at = [&](std::int64_t record) {
        AppendRecord r;
        r.mediaPoolItem = clip;
        r.startFrame = 0;
        r.endFrame = 5;
        r.mediaType = 1;
        r.recordFrame = record;
        return r;
    };
    const std::int64_t debut = t.GetStartFrame();
    append_verifie(pool, t, {at(debut + 100), at(debut), at(debut + 50)}, "x");
    std::vector<std::int64_t> debuts;
    for (const auto& i : list_track_items(t)) debuts.push_back(i.GetStart() - t.GetStartFrame());
    EXPECT_EQ(debuts, (std::vector<std::int64_t>{0, 50, 100}));
}

TEST_F(SurSimulateur, ImportClipsMapsResolvesPathsToItems) {
    fs::path a = clip_timecode("25", "00:00:00:00", 1.0);
    fs::path b = vireline::test::audio_only_mov(1.0);
    auto items = import_clips(pool, {a.string(), b.string(), "/nulle/part.mov"});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.at(a.string()).GetClipProperty("Clip Name"), a.filename().string());
    EXPECT_EQ(items.at(b.string()).GetClipProperty("Type"), "Audio");
    EXPECT_EQ(erreur([&] {
                  import_clips(pool, {"/nulle/part.mov", "/ni/ici.mov"});
              }),
              "MediaPool.ImportMedia a échoué pour 2 fichier(s).");
}

TEST_F(SurSimulateur, OrganizeIntoBinsInOrderSkippingRefusedBins) {
    fs::path a = clip_timecode("25", "00:00:00:00", 1.0);
    fs::path b = vireline::test::audio_only_mov(1.0);
    auto items = import_clips(pool, {a.string(), b.string()});
    sim.refuser_si("AddSubFolder", [](const Liste& args) { return args.size() > 1 && args[1].texte() == "Refusé"; });
    organize_into_bins(pool, "Beat",
                       {{"Caméras", {a.string(), "/jamais/importé.mov"}},
                        {"Refusé", {b.string()}},
                        {"Vide", {}},
                        {"Musique", {b.string()}}},
                       items);
    auto racine = pool.GetRootFolder().GetSubFolderList();
    ASSERT_EQ(racine.size(), 1u);
    EXPECT_EQ(racine[0].GetName(), "Beat");
    auto bins = racine[0].GetSubFolderList();
    std::vector<std::string> noms;
    for (const auto& f : bins) noms.push_back(f.GetName());
    EXPECT_EQ(noms, (std::vector<std::string>{"Caméras", "Vide", "Musique"}));
    ASSERT_EQ(bins[0].GetClipList().size(), 1u);
    EXPECT_EQ(bins[0].GetClipList()[0].GetClipProperty("File Path"), a.string());
    EXPECT_TRUE(bins[1].GetClipList().empty());
    EXPECT_EQ(bins[2].GetClipList().size(), 1u);
    EXPECT_TRUE(pool.GetRootFolder().GetClipList().empty());

    sim.refuser("AddSubFolder");
    EXPECT_EQ(erreur([&] { organize_into_bins(pool, "Multicam", {}, items); }),
              "Impossible de créer le bin 'Multicam'.");
}

// No scripting call places an SRT: the attempt leaves the file in the pool, adds the track,
// reads it back empty and says so; refusals on the way give false too.
TEST_F(SurSimulateur, SubtitlesCannotBePlacedByScriptAndTheAttemptSaysSo) {
    cadence("25");
    vireline::test::TempDir dir;
    const fs::path srt = dir / "sous-titres.srt";
    vireline::test::write_file(srt, "1\r\n00:00:01,000 --> 00:00:02,500\r\nBonjour\r\n");
    Timeline t = pool.CreateEmptyTimeline("T");
    projet.SetCurrentTimeline(t);
    sim.oublier_appels();
    EXPECT_FALSE(import_srt_into_timeline(pool, t, srt.string()));
    EXPECT_EQ(sim.appels().back(), "Timeline.GetItemListInTrack");  // it read the track back
    EXPECT_EQ(t.GetTrackCount("subtitle"), 1);
    EXPECT_TRUE(list_track_items(t, "subtitle", 1).empty());
    auto clips = pool.GetRootFolder().GetClipList();
    ASSERT_EQ(clips.size(), 2u);  // the timeline's own entry, and the file left for a drop
    EXPECT_EQ(clips[1].GetClipProperty("Type"), "Subtitle");

    sim.refuser("AddTrack");
    EXPECT_FALSE(import_srt_into_timeline(pool, t, srt.string()));
    EXPECT_FALSE(import_srt_into_timeline(pool, t, (dir / "absent.srt").string()));
}

}  // namespace
}  // namespace vireline::ostravel::resolve
