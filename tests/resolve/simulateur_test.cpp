/*
 * Drives the simulated Resolve scripting API end to end: a test asks the simulator for its
 * scripting entry point, reaches a project, its media pool and a timeline, then checks what the
 * calls answer and what they leave behind. Data runs one way, from a generated clip imported into
 * the pool, through append records, to timeline items whose positions are read back. Refusals
 * matter as much as successes: depending on the call, they show as false, an empty object, an
 * empty string or an exception. Most tests share a fixture with an open 25 fps project; those that
 * need another build or a closed Resolve make their own simulator.
 */
#include <gtest/gtest.h>

#include "clips_test_support.h"
#include "ostravel/resolve/simulateur.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::resolve {
namespace {

namespace fs = std::filesystem;
using test::clip_timecode;

// The members are initialised in declaration order and each is obtained from the one before, so
// the order must stay: simulator, manager, project, pool. GoogleTest builds a new fixture for each
// test, so no project or timeline carries over from one test to the next.
class Simu : public ::testing::Test {
protected:
    Simulateur sim;
    ProjectManager pm = sim.scriptapp().GetProjectManager();
    Project projet = pm.CreateProject("Essai");
    MediaPool pool = projet.GetMediaPool();
    // 2 s at 25 fps from 00:00:00:00: source frames [0, 50).
    fs::path rush = clip_timecode("25", "00:00:00:00", 2.0);

    // The rate is set here, before a test creates a timeline, because the project refuses to
    // change it once a timeline exists. An ASSERT failing here also stops the test body from
    // running on an empty project.
    void SetUp() override {
        ASSERT_TRUE(projet);
        ASSERT_TRUE(projet.SetSetting("timelineFrameRate", "25"));
    }
    // An import that does not answer exactly one item gives a default item, so callers check the
    // result rather than index an empty list.
    MediaPoolItem importer(const fs::path& p) {
        auto items = pool.ImportMedia({p.string()});
        return items.size() == 1 ? items.front() : MediaPoolItem();
    }
    // Append calls name no timeline, so the new one is made current explicitly. The check is an
    // EXPECT because ASSERT macros contain a bare return and do not compile in a function that
    // returns a value.
    Timeline timeline_courante(const std::string& nom) {
        Timeline t = pool.CreateEmptyTimeline(nom);
        EXPECT_TRUE(projet.SetCurrentTimeline(t));
        return t;
    }
    // The parameters come in another order than the fields of AppendRecord: the record frame is
    // fourth here but last in the struct, after type and track. Options left out stay empty, which
    // is not the same as passing 0: a record frame of 0 lies below the timeline's start and is
    // refused.
    static AppendRecord record(const MediaPoolItem& item, std::optional<std::int64_t> debut = {},
                               std::optional<std::int64_t> fin = {}, std::optional<std::int64_t> place = {},
                               std::optional<int> type = {}, std::optional<int> piste = {}) {
        return {item, debut, fin, type, piste, place};
    }
    // Positions are given relative to the timeline's first frame, which keeps expectations short:
    // at 25 fps an item at frame 90050 on a timeline starting at 90000 reads as 50.
    static std::vector<std::int64_t> debuts(const Timeline& t, const std::string& type, int index) {
        std::vector<std::int64_t> out;
        for (const auto& i : t.GetItemListInTrack(type, index)) out.push_back(i.GetStart() - t.GetStartFrame());
        return out;
    }
};

TEST_F(Simu, ProjectsRefuseATakenName) {
    EXPECT_FALSE(pm.CreateProject("Essai"));
    EXPECT_FALSE(pm.LoadProject("Inconnu"));
    ASSERT_TRUE(pm.LoadProject("Untitled Project"));
    EXPECT_EQ(pm.GetCurrentProject().GetName(), "Untitled Project");
    EXPECT_FALSE(pm.SaveProject());  // the never-saved default project cannot be saved by script
    // Saving acts on the current project, so going back to the named one is enough to turn the
    // same call from refused to accepted.
    ASSERT_TRUE(pm.LoadProject("Essai"));
    EXPECT_TRUE(pm.SaveProject());
}

// The expected figures follow from the 2 s clip: 2 x 25 gives 50 frames, and a duration of
// 00:00:02:00. Importing the same path twice leaves two separate entries in the pool, so a file
// path does not identify an item.
TEST_F(Simu, ImportReadsTheFileAndAPooledFileComesAgainAsANewItem) {
    MediaPoolItem a = importer(rush);
    MediaPoolItem b = importer(rush);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.GetUniqueId(), b.GetUniqueId());
    EXPECT_EQ(pool.GetRootFolder().GetClipList().size(), 2u);
    EXPECT_EQ(a.GetClipProperty("File Path"), rush.string());
    EXPECT_EQ(a.GetClipProperty("Clip Name"), rush.filename().string());
    EXPECT_EQ(a.GetClipProperty("FPS"), "25");
    EXPECT_EQ(a.GetClipProperty("Frames"), "50");
    EXPECT_EQ(a.GetClipProperty("Start"), "00:00:00:00");
    EXPECT_EQ(a.GetClipProperty("Duration"), "00:00:02:00");
    EXPECT_EQ(a.GetClipProperty("Type"), "Video + Audio");
    // An unknown property answers an empty string, not an error, so a misspelt name goes unnoticed
    // by the caller.
    EXPECT_EQ(a.GetClipProperty("Propriété inconnue"), "");
    // Unreadable or absent files are left out of the answer.
    vireline::test::TempDir dir;
    // The name ends in .mov but the content is plain text, so the refusal must come from reading
    // the file and not from its extension.
    vireline::test::write_file(dir / "faux.mov", "pas une vidéo");
    EXPECT_TRUE(pool.ImportMedia({(dir / "faux.mov").string(), (dir / "absent.mov").string()}).empty());
}

TEST_F(Simu, ProxiesLinkOnlyToExistingFiles) {
    MediaPoolItem clip = importer(rush);
    EXPECT_FALSE(clip.LinkProxyMedia("/nulle/part/A001_PRXY.mov"));
    vireline::test::TempDir dir;
    fs::path proxy = vireline::test::copy_to(rush, dir / "Proxy" / "A001.mov");
    EXPECT_TRUE(clip.LinkProxyMedia(proxy.string()));
    EXPECT_EQ(clip.GetClipProperty("Proxy Media Path"), proxy.string());
    // The proxy was accepted just above for a clip with picture, so its refusal here can only come
    // from the sound-only item.
    MediaPoolItem son = importer(vireline::test::audio_only_mov(2.0));
    EXPECT_FALSE(son.LinkProxyMedia(proxy.string()));  // no picture to stand in for
}

TEST_F(Simu, BinsTakeImportsAndNewTimelines) {
    Folder bin = pool.AddSubFolder(pool.GetRootFolder(), "Rushes");
    ASSERT_TRUE(bin);
    EXPECT_FALSE(pool.AddSubFolder(bin, ""));
    // The current folder must be set before the import and the new timeline, as both land in
    // whichever folder is current.
    ASSERT_TRUE(pool.SetCurrentFolder(bin));
    MediaPoolItem clip = importer(rush);
    ASSERT_TRUE(pool.CreateEmptyTimeline("Montage"));
    // A timeline is itself an entry of the folder's clip list, added after the clip, hence index
    // 1. Code that walks a bin must expect entries with no file path.
    auto clips = bin.GetClipList();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[1].GetClipProperty("Type"), "Timeline");
    EXPECT_EQ(clips[1].GetClipProperty("File Path"), "");
    EXPECT_TRUE(pool.GetRootFolder().GetClipList().empty());
    ASSERT_TRUE(pool.MoveClips({clip}, pool.GetRootFolder()));
    EXPECT_EQ(pool.GetRootFolder().GetClipList().size(), 1u);
    // Only the clip moved: of the two entries the timeline stays in the bin.
    EXPECT_EQ(bin.GetClipList().size(), 1u);
}

TEST_F(Simu, TimelinesRefuseATakenNameAndFixTheProjectsRates) {
    EXPECT_FALSE(projet.SetSetting("timelinePlaybackFrameRate", "25"));  // only the settings window
    EXPECT_EQ(projet.GetSetting("timelinePlaybackFrameRate"), "25");     // it followed the rate
    EXPECT_FALSE(projet.SetSetting("timelineFrameRate", "26"));          // not a rate Resolve offers
    Timeline t = pool.CreateEmptyTimeline("Montage");
    ASSERT_TRUE(t);
    EXPECT_FALSE(pool.CreateEmptyTimeline("Montage"));
    EXPECT_EQ(projet.GetTimelineCount(), 1);
    EXPECT_EQ(t.GetSetting("timelineFrameRate"), "25");
    // One hour at 25 fps: 3600 x 25 = 90000.
    EXPECT_EQ(t.GetStartFrame(), 90000);  // 01:00:00:00
    // The value 50 is a rate the simulator accepts, as the timeline shows further down; it is
    // refused here because the project already has a timeline.
    EXPECT_FALSE(projet.SetSetting("timelineFrameRate", "50"));
    EXPECT_FALSE(projet.SetSetting("timelinePlaybackFrameRate", "50"));
    EXPECT_EQ(projet.GetSetting("timelinePlaybackFrameRate"), "25");
    // Having a timeline locks the rates, not the other project settings.
    EXPECT_TRUE(projet.SetSetting("perfProxyMediaMode", "1"));
    // A timeline's own rate needs its own settings, and an empty timeline.
    EXPECT_FALSE(t.SetSetting("timelineFrameRate", "50"));
    ASSERT_TRUE(t.SetSetting("useCustomSettings", "1"));
    ASSERT_TRUE(t.SetSetting("timelineFrameRate", "50"));
    // The start stays at one hour and is counted again at the new rate: 3600 x 50 = 180000. A
    // start frame read before the change is no longer valid.
    EXPECT_EQ(t.GetStartFrame(), 180000);
}

// The source end is exclusive: 10 to 20 places 10 frames. A record without a range takes all 50
// frames, although an explicit end of 50 is refused, so the longest range that can be written out
// is 0 to 49.
TEST_F(Simu, AppendPlacesEndToEndAndAnswersNothingForRefusedRecords) {
    MediaPoolItem clip = importer(rush);
    Timeline t = timeline_courante("T");
    // Refused: a start before the file, an end past it, an empty range, a record frame below
    // the timeline's first frame, a missing track, an end equal to the frame count.
    auto reponse = pool.AppendToTimeline({record(clip), record(clip, 10, 20), record(clip, -1, 20),
                                          record(clip, 40, 51), record(clip, 20, 20), record(clip, 0, 5, 0),
                                          record(clip, 0, 5, t.GetStartFrame() + 100, 1, 2), record(clip, 40, 50),
                                          record(clip, 45, 49)});
    // The answer has one slot for each record, in the order given, with an empty item where a
    // record was refused. Callers can therefore match answers to records by index. The size is
    // asserted first because the lines below index into it.
    ASSERT_EQ(reponse.size(), 9u);
    const bool places[] = {true, true, false, false, false, false, false, false, true};
    for (std::size_t i = 0; i < reponse.size(); ++i) EXPECT_EQ(static_cast<bool>(reponse[i]), places[i]) << i;
    // Refused records leave no gap: 50 frames from 0, then 10 from 50, then the last accepted
    // record from 60.
    EXPECT_EQ(debuts(t, "video", 1), (std::vector<std::int64_t>{0, 50, 60}));
    // With no media type in the record, the sound is placed along with the picture, at the same
    // starts.
    EXPECT_EQ(debuts(t, "audio", 1), (std::vector<std::int64_t>{0, 50, 60}));
    EXPECT_EQ(reponse[1].GetSourceStartFrame(), 10);
    EXPECT_EQ(reponse[1].GetSourceEndFrame(), 20);
    EXPECT_EQ(reponse[1].GetEnd() - reponse[1].GetStart(), 10);
    EXPECT_EQ(reponse[1].GetName(), rush.filename().string());
    // The last item starts at 60 and lasts 49 - 45 = 4 frames, so the timeline ends at 64, one
    // past its last frame.
    EXPECT_EQ(t.GetEndFrame() - t.GetStartFrame(), 64);
}

TEST_F(Simu, TheSoundOfAClipLooksForAFreeAudioTrack) {
    MediaPoolItem clip = importer(rush);
    MediaPoolItem son = importer(vireline::test::audio_only_mov(2.0));
    Timeline t = timeline_courante("T");
    // Type 2 places the sound alone. The range stops at 49 because an explicit end of 50 would be
    // refused for this 2 s file.
    ASSERT_TRUE(pool.AppendToTimeline({record(son, 0, 49, t.GetStartFrame(), 2, 1)})[0]);  // music on A1
    // Picture and sound: A1 is taken, so the record is dropped until there is an A2 (its
    // answer a phantom: no id, nowhere on the timeline).
    TimelineItem fantome = pool.AppendToTimeline({record(clip)})[0];
    ASSERT_TRUE(fantome);
    // The phantom passes a truth test, so a caller who wants to know whether something was placed
    // has to look at the id as well.
    EXPECT_EQ(fantome.GetUniqueId(), "");
    // The picture is dropped together with its sound, even though the video track was free.
    EXPECT_TRUE(t.GetItemListInTrack("video", 1).empty());
    ASSERT_TRUE(t.AddTrack("audio", "stereo"));
    ASSERT_TRUE(pool.AppendToTimeline({record(clip)})[0]);
    // The sound goes to the second track at 0, beside the music and not after its 49 frames.
    EXPECT_EQ(debuts(t, "audio", 2), (std::vector<std::int64_t>{0}));
    // A locked track refuses.
    ASSERT_TRUE(t.SetTrackLock("video", 1, true));
    EXPECT_TRUE(t.GetIsTrackLocked("video", 1));
    // Frame 500 is far from the other items and type 1 brings no sound, which leaves the lock as
    // the only reason to refuse.
    EXPECT_FALSE(pool.AppendToTimeline({record(clip, 0, 10, t.GetStartFrame() + 500, 1)})[0]);
}

TEST_F(Simu, TracksHaveNamesAndCounts) {
    Timeline t = timeline_courante("T");
    EXPECT_EQ(t.GetTrackCount("video"), 1);
    EXPECT_EQ(t.GetTrackCount("audio"), 1);
    EXPECT_EQ(t.GetTrackCount("subtitle"), 0);
    EXPECT_FALSE(t.AddTrack("hologram"));
    ASSERT_TRUE(t.AddTrack("subtitle", "fr"));
    // The name is built from the track type and its index, which counts from 1; the "fr" given on
    // creation does not appear in it.
    EXPECT_EQ(t.GetTrackName("subtitle", 1), "Subtitle 1");
    ASSERT_TRUE(t.SetTrackName("video", 1, "Plans"));
    EXPECT_EQ(t.GetTrackName("video", 1), "Plans");
    EXPECT_FALSE(t.SetTrackName("video", 3, "x"));
}

TEST_F(Simu, ItemsHoldColoursPropertiesFlagsAndGrades) {
    MediaPoolItem clip = importer(rush);
    timeline_courante("T");
    // Type 1 places the picture alone, so only a video item is answered.
    TimelineItem item = pool.AppendToTimeline({record(clip, 0, 25, {}, 1)})[0];
    ASSERT_TRUE(item);
    EXPECT_EQ(item.GetMediaPoolItem().GetUniqueId(), clip.GetUniqueId());
    EXPECT_FALSE(item.SetClipColor("Fuchsia"));  // a marker colour, not a clip colour
    ASSERT_TRUE(item.SetClipColor("Teal"));
    EXPECT_EQ(item.GetClipColor(), "Teal");

    EXPECT_EQ(item.GetProperty("ZoomX").nombre(), 1.0);
    EXPECT_TRUE(item.SetProperty("ZoomX", 1.5));
    EXPECT_EQ(item.GetProperty("ZoomX").nombre(), 1.5);
    EXPECT_FALSE(item.SetProperty("ZoomX", "grand"));
    EXPECT_FALSE(item.SetProperty("Inconnue", 1));
    // Called without a key, GetProperty answers the whole set as a dictionary.
    EXPECT_EQ(item.GetProperty().count(Cle("Opacity")), 1u);

    EXPECT_TRUE(item.AddFlag("Sky"));
    // Adding a flag the item already has succeeds but does not store it twice; the list below
    // holds one "Sky", and keeps the order in which flags were added.
    EXPECT_TRUE(item.AddFlag("Sky"));
    EXPECT_TRUE(item.AddFlag("Red"));
    EXPECT_FALSE(item.AddFlag("Turquoise"));
    EXPECT_EQ(item.GetFlagList(), (std::vector<std::string>{"Sky", "Red"}));
    EXPECT_TRUE(item.ClearFlags("Sky"));
    EXPECT_EQ(item.GetFlagList(), std::vector<std::string>{"Red"});
    EXPECT_TRUE(item.ClearFlags("All"));
    EXPECT_TRUE(item.GetFlagList().empty());

    // The node graph is set from the test side, through the simulator. Node indexes count from 1,
    // so label 2 is the middle one.
    sim.definir_noeuds(item, {"Balance", "LUT/Look", "Sortie"});
    NodeGraph g = item.GetNodeGraph();
    ASSERT_TRUE(g);
    EXPECT_EQ(g.GetNumNodes(), 3);
    EXPECT_EQ(g.GetNodeLabel(2), "LUT/Look");
    EXPECT_FALSE(g.SetLUT(2, "/luts/look.cube"));  // outside the master LUT folder (none here)
    EXPECT_EQ(g.GetLUT(2), "");
    Dict cdl;
    // The node index is passed as text, like the CDL values. What was written is read back through
    // the simulator.
    cdl[Cle("NodeIndex")] = "1";
    cdl[Cle("Slope")] = "1.00000 1.00000 1.00000";
    EXPECT_TRUE(item.SetCDL(cdl));
    EXPECT_EQ(sim.cdl(item, 1).at(Cle("Slope")).texte(), "1.00000 1.00000 1.00000");
    // The graph has three nodes, so index 9 points at none and the whole call is refused.
    cdl[Cle("NodeIndex")] = "9";
    EXPECT_FALSE(item.SetCDL(cdl));
    EXPECT_TRUE(g.ResetAllGrades());
    EXPECT_EQ(g.GetNumNodes(), 1);  // by default a reset leaves one bare node
    EXPECT_EQ(g.GetNodeLabel(1), "");
}

// Only builds from 21.1 offer a speed call (reported); on them it retimes and ripples.
TEST(Simulateur211, SpeedChangesTheDurationAndRipplesTheRest) {
    Simulateur::Options options;
    options.version = "21.1";
    Simulateur sim(options);
    ProjectManager pm = sim.scriptapp().GetProjectManager();
    Project projet = pm.CreateProject("Essai");
    ASSERT_TRUE(projet.SetSetting("timelineFrameRate", "25"));
    MediaPool pool = projet.GetMediaPool();
    MediaPoolItem clip = pool.ImportMedia({clip_timecode("25", "00:00:00:00", 2.0).string()}).at(0);
    Timeline t = pool.CreateEmptyTimeline("T");
    // Type 1 keeps sound out of it, so only the video track has to be followed when the clips
    // move.
    auto record = [&](std::int64_t debut, std::int64_t fin) { return AppendRecord{clip, debut, fin, 1, {}, {}}; };
    auto debuts = [&] {
        std::vector<std::int64_t> out;
        for (const auto& i : t.GetItemListInTrack("video", 1)) out.push_back(i.GetStart() - t.GetStartFrame());
        return out;
    };
    auto placed = pool.AppendToTimeline({record(0, 20), record(20, 30)});
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].GetSpeed()["Percentage"].nombre(), 100.0);
    Dict sans_ripple;
    sans_ripple[Cle("Percentage")] = 50.0;
    sans_ripple[Cle("RippleTimeline")] = false;
    // At 50 percent, 20 source frames need 40 on the timeline, but the neighbour starts at 20.
    EXPECT_FALSE(placed[0].SetSpeed(sans_ripple));  // would overwrite its neighbour
    Dict ripple = sans_ripple;
    ripple[Cle("RippleTimeline")] = true;
    ASSERT_TRUE(placed[0].SetSpeed(ripple));
    EXPECT_EQ(placed[0].GetDuration(), 40);
    EXPECT_EQ(placed[0].GetSpeed()["Percentage"].nombre(), 50.0);
    // The first item grows from 20 to 40 frames, so the second is pushed from 20 to 40.
    EXPECT_EQ(debuts(), (std::vector<std::int64_t>{0, 40}));
    EXPECT_EQ(placed[0].GetSourceEndFrame(), 20);  // the same source, slower
    // The second argument asks for a ripple: the remaining clip moves back from 40 to 0 instead of
    // leaving a hole.
    ASSERT_TRUE(t.DeleteClips({placed[0]}, true));
    EXPECT_EQ(debuts(), (std::vector<std::int64_t>{0}));
}

TEST_F(Simu, MarkersAreRefusedWhereOneStands) {
    Timeline t = timeline_courante("T");
    EXPECT_TRUE(t.AddMarker(10, "Blue", "Début", "", 1, "visage:1"));
    EXPECT_FALSE(t.AddMarker(10, "Red", "Encore", "", 1));
    // Frame 11 is free, as the next call shows, so it is the colour that is refused: "Teal" is
    // valid for clips but not for markers.
    EXPECT_FALSE(t.AddMarker(11, "Teal", "Couleur de clip", "", 1));
    EXPECT_TRUE(t.AddMarker(11, "Lavender", "Phrase", "Une phrase entière.", 1, "visage:1"));
    Dict marqueurs = t.GetMarkers();
    ASSERT_EQ(marqueurs.size(), 2u);
    // Markers are keyed by an integer frame, the same offset that was given to AddMarker and not a
    // frame counted from the timeline's start of 90000.
    EXPECT_EQ(marqueurs.at(Cle(std::int64_t{11}))["note"].texte(), "Une phrase entière.");
    // Each call removes a single marker. Two carry this custom data, so two calls succeed and the
    // third finds none; clearing them all means calling until it answers false.
    EXPECT_TRUE(t.DeleteMarkerByCustomData("visage:1"));
    EXPECT_TRUE(t.DeleteMarkerByCustomData("visage:1"));
    EXPECT_FALSE(t.DeleteMarkerByCustomData("visage:1"));
    EXPECT_TRUE(t.AddMarker(10, "Blue", "De nouveau", "", 1));
    EXPECT_TRUE(t.DeleteMarkersByColor("All"));
    EXPECT_TRUE(t.GetMarkers().empty());
}

TEST_F(Simu, DuplicateAndDeleteTimelines) {
    MediaPoolItem clip = importer(rush);
    Timeline t = timeline_courante("Montage");
    auto original = pool.AppendToTimeline({record(clip)})[0];
    ASSERT_TRUE(original && original.SetClipColor("Orange"));
    EXPECT_FALSE(t.DuplicateTimeline("Montage"));
    Timeline copie = t.DuplicateTimeline("Montage — avant coupe");
    ASSERT_TRUE(copie);
    EXPECT_EQ(projet.GetTimelineCount(), 2);
    auto copies = copie.GetItemListInTrack("video", 1);
    ASSERT_EQ(copies.size(), 1u);
    // The copied item gets an id of its own but keeps its colour, so ids noted before a
    // duplication do not find the copies.
    EXPECT_NE(copies[0].GetUniqueId(), original.GetUniqueId());
    EXPECT_EQ(copies[0].GetClipColor(), "Orange");
    ASSERT_TRUE(copies[0].SetClipColor("Blue"));
    EXPECT_EQ(original.GetClipColor(), "Orange");  // a copy, not the same items
    ASSERT_TRUE(pool.DeleteTimelines({copie}));
    EXPECT_EQ(projet.GetTimelineCount(), 1);
    EXPECT_EQ(projet.GetTimelineByIndex(1).GetName(), "Montage");
    // Timeline indexes run from 1 to the count; beyond it the answer is an empty object, not an
    // error.
    EXPECT_FALSE(projet.GetTimelineByIndex(2));
    // The handle outlives the timeline it named, and deleting it again is refused.
    EXPECT_FALSE(pool.DeleteTimelines({copie}));
}

// Separates two kinds of failure. An unknown method, an object from elsewhere or an argument of
// the wrong type throws; a well-formed call with a value that is not accepted, such as an unknown
// page, answers false.
TEST_F(Simu, UnknownCallsAndForeignObjectsAreErrors) {
    EXPECT_THROW(projet.appeler("MakeCoffee"), MethodeAbsente);
    MediaPoolItem etranger = test::clip_fige({});
    EXPECT_THROW(pool.MoveClips({etranger}, pool.GetRootFolder()), ErreurScripting);
    EXPECT_THROW(projet.appeler("GetSetting", {42}), ErreurScripting);
    Resolve r = sim.scriptapp();
    EXPECT_TRUE(r.EXPORT_DRT().est_entier());
    EXPECT_TRUE(r.objet()->constante("PAS_DE_CONSTANTE").est_rien());  // getattr: None, no error
    EXPECT_TRUE(r.OpenPage("media"));
    EXPECT_FALSE(r.OpenPage("cuisine"));
}

TEST_F(Simu, AScriptedStateFromJson) {
    vireline::test::TempDir dir;
    // The scenario names its file by a relative path, which is resolved against the folder of the
    // JSON file, so the copy must sit beside it.
    vireline::test::copy_to(rush, dir / "rush.mov");
    vireline::test::write_file(dir / "scenario.json", R"({
        "projet": "Mariage", "timeline": "Mariage — montage", "cadence": 25,
        "fichiers": ["rush.mov"],
        "plans": [{"fichier": 0, "startFrame": 0, "endFrame": 25},
                  {"fichier": 0, "startFrame": 25, "endFrame": 49, "recordFrame": 90100}],
        "sous_titres": [{"piste": 1, "debut": 10, "fin": 30, "texte": "Bonjour"}]
    })");
    Timeline t = sim.installer(dir / "scenario.json");
    Project p = pm.GetCurrentProject();
    EXPECT_EQ(p.GetName(), "Mariage");
    EXPECT_EQ(p.GetCurrentTimeline().GetName(), "Mariage — montage");
    // The first shot gives no recordFrame and lands at the start; the second asks for the absolute
    // frame 90100, which is 90100 - 90000 = 100 from the start.
    EXPECT_EQ(debuts(t, "video", 1), (std::vector<std::int64_t>{0, 100}));
    auto repliques = t.GetItemListInTrack("subtitle", 1);
    ASSERT_EQ(repliques.size(), 1u);
    EXPECT_EQ(repliques[0].GetName(), "Bonjour");
    // Unlike recordFrame, a subtitle's "debut" is counted from the start of the timeline.
    EXPECT_EQ(repliques[0].GetStart() - t.GetStartFrame(), 10);
    EXPECT_EQ(repliques[0].GetProperty().size(), 21u);
    EXPECT_EQ(p.GetMediaPool().GetRootFolder().GetClipList()[0].GetClipProperty("File Path"),
              (dir / "rush.mov").string());
    // Installing again starts from a clean project.
    sim.installer(dir / "scenario.json");
    // The manager obtained before both installs still reaches the current project; a count of 2
    // would mean the first install's timeline had survived.
    EXPECT_EQ(pm.GetCurrentProject().GetTimelineCount(), 1);
}

// A test can give the simulator a behaviour it lacks, working through the object model.
TEST_F(Simu, ATestCanPlayWhatTheSimulatorDoesNotSimulate) {
    MediaPoolItem clip = importer(rush);
    Timeline t = timeline_courante("T");
    ASSERT_TRUE(pool.AppendToTimeline({record(clip)})[0]);
    EXPECT_FALSE(t.offre("NormalizeAudioLevel"));  // absent from this build...
    // The handler receives the call's arguments in order: the items first, then the settings. It
    // answers a value to take over the call, or nullopt to leave it to the simulator.
    sim.repondre("NormalizeAudioLevel", [](const Liste& args) -> std::optional<Valeur> {
        // The colour carries the received loudness back to the test: a green flag proves that
        // -15.0 arrived intact.
        const std::string couleur = args.at(1)["targetLoudness"].nombre() == -15.0 ? "Green" : "Red";
        for (const auto& item : liste_de<TimelineItem>(args.at(0)))
            if (!item.AddFlag(couleur)) return Valeur(false);
        return Valeur(true);
    });
    auto sons = t.GetItemListInTrack("audio", 1);
    Dict reglages;
    reglages[Cle("targetLoudness")] = -15.0;
    EXPECT_TRUE(t.NormalizeAudioLevel(sons, reglages));  // ...but a test may play it
    EXPECT_EQ(sons[0].GetFlagList(), std::vector<std::string>{"Green"});
    sim.repondre("GetName", [](const Liste&) -> std::optional<Valeur> { return std::nullopt; });
    EXPECT_EQ(t.GetName(), "T");  // nothing from the test: the usual answer
}

// Covers two separate states: closed, there is no scripting object at all; open but not ready, the
// object exists but gives no project manager. A caller has to check both steps.
TEST(SimulateurFerme, ScriptappGivesNothingWhileResolveIsClosed) {
    Simulateur sim;
    sim.definir_ouvert(false);
    EXPECT_FALSE(sim.scriptapp());
    sim.definir_ouvert(true);
    sim.definir_pret(false);
    ASSERT_TRUE(sim.scriptapp());
    EXPECT_FALSE(sim.scriptapp().GetProjectManager());
}

}  // namespace
}  // namespace vireline::ostravel::resolve
