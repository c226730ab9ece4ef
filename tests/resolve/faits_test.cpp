// The simulator against the measured behaviour of DaVinci Resolve (docs/resolve.md lists each
// fact and how it is played): one table per group of facts.

#include <gtest/gtest.h>

#include <algorithm>

#include "clips_test_support.h"
#include "ostravel/resolve/simulateur.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::resolve {
namespace {

namespace fs = std::filesystem;
using test::clip_timecode;

// A simulator of the given options with an open project at a rate and its media pool.
class Faits : public ::testing::Test {
protected:
    // The handles below are declared after the simulator they come from, so C++ destroys them
    // first, in reverse order of declaration, and the simulator last.
    std::unique_ptr<Simulateur> sim;
    ProjectManager pm;
    Project projet;
    MediaPool pool;

    // Builds a whole new world, so a test may call it again with other options or another rate. It
    // replaces the simulator and every handle of the fixture; clips, timelines and items obtained
    // earlier belong to the previous simulator and must not be mixed with the new ones. The rate
    // is set before the test makes any timeline. An ASSERT here only leaves this helper, not the
    // test that called it.
    void ouvrir(const Simulateur::Options& options = {}, const std::string& cadence = "25") {
        sim = std::make_unique<Simulateur>(options);
        pm = sim->scriptapp().GetProjectManager();
        projet = pm.CreateProject("Essai");
        ASSERT_TRUE(projet);
        ASSERT_TRUE(projet.SetSetting("timelineFrameRate", cadence));
        pool = projet.GetMediaPool();
    }
    void SetUp() override { ouvrir(); }
    // Returns an empty handle when the import gives nothing. The check is an EXPECT because
    // gtest's fatal assertions cannot be used in a function that returns a value, so the test goes
    // on with whatever came back.
    MediaPoolItem importer(const fs::path& p) {
        auto items = pool.ImportMedia({p.string()});
        EXPECT_EQ(items.size(), 1u) << p;
        return items.empty() ? MediaPoolItem() : items.front();
    }
    // AppendToTimeline takes no timeline argument, so making the new timeline current decides
    // where the following appends land.
    Timeline courante(const std::string& nom) {
        Timeline t = pool.CreateEmptyTimeline(nom);
        EXPECT_TRUE(projet.SetCurrentTimeline(t));
        return t;
    }
    // The parameters are not in the order of the AppendRecord fields: here the record frame comes
    // before the media type and the track, there it comes last. A call such as record(clip, 0, 10,
    // 86410) therefore gives a position, not a type. An empty optional leaves that field out of
    // the record.
    static AppendRecord record(const MediaPoolItem& item, std::optional<std::int64_t> debut = {},
                               std::optional<std::int64_t> fin = {}, std::optional<std::int64_t> place = {},
                               std::optional<int> type = {}, std::optional<int> piste = {}) {
        return {item, debut, fin, type, piste, place};
    }
};

// --- frames and timecode ----------------------------------------------------------------------

// Source frames count from the file's first frame whatever its timecode, in the clip's rate;
// mixed rates round the placed length down; GetSourceEndFrame is inclusive across rates;
// GetSourceStartTime answers in the timecode space.
TEST_F(Faits, SourceFramesCountFromTheFilesFirstFrame) {
    // The range debut to fin counts in the clip's rate, duree in the timeline's. fin_lue is what
    // GetSourceEndFrame should answer, and debut_tc_s is the source start in seconds of timecode,
    // not seconds since the file's first frame.
    struct Cas {
        std::string cadence_clip, timecode, cadence_timeline;
        std::int64_t debut, fin;
        std::int64_t duree, fin_lue;
        double debut_tc_s;
    };
    // Second row: 31 - 10 = 21 frames at 50 last 0.42 s, which is 10.5 frames at 25, so 10 are
    // placed; the end reads 30 because the rates differ, and the start time is 36000 + 10/50 =
    // 36000.2. Last row: 10 frames at 25 last 0.4 s, so 20 at 50, the end reads 14 and the start
    // 5/25 = 0.2. In the first row the rates match, so the end is given back as it was sent, 30.
    const Cas cas[] = {
        {"25", "10:00:00:00", "25", 10, 30, 20, 30, 36000.4},
        {"50", "10:00:00:00", "25", 10, 31, 10, 30, 36000.2},    // 10.5 frames -> 10
        {"24", "01:00:00:00", "23.976", 0, 24, 23, 23, 3600.0},  // a 24 fps second fills 23 frames
        {"25", "00:00:00:00", "50", 5, 15, 20, 14, 0.2},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cadence_clip + " fps in " + c.cadence_timeline);
        // A new simulator for each row gives each one its own project rate and an empty pool, in
        // which the timeline name "T" is free again.
        ouvrir({}, c.cadence_timeline);
        MediaPoolItem clip = importer(clip_timecode(c.cadence_clip, c.timecode, 2.0, false));
        Timeline t = courante("T");
        auto placed = pool.AppendToTimeline({record(clip, c.debut, c.fin)});
        ASSERT_EQ(placed.size(), 1u);
        ASSERT_TRUE(placed[0]);
        EXPECT_EQ(placed[0].GetStart(), t.GetStartFrame());
        EXPECT_EQ(placed[0].GetDuration(), c.duree);
        EXPECT_EQ(placed[0].GetEnd(), placed[0].GetStart() + c.duree);  // exclusive
        EXPECT_EQ(placed[0].GetSourceStartFrame(), c.debut);
        // For these video clips the left offset stays in the clip's frames even when the rates
        // differ: the 50 fps clip in a 25 fps timeline answers 10, not 5. The sound-only file of
        // the next test behaves differently.
        EXPECT_EQ(placed[0].GetLeftOffset(), c.debut);
        EXPECT_EQ(placed[0].GetSourceEndFrame(), c.fin_lue);
        EXPECT_NEAR(placed[0].GetSourceStartTime(), c.debut_tc_s, 1e-6);
        EXPECT_EQ(t.GetEndFrame(), t.GetStartFrame() + c.duree);
    }
}

// A sound-only file takes the project's rate at import and keeps it: its source frames count
// in that rate, its left offset in the timeline's.
TEST_F(Faits, ASoundOnlyFileKeepsTheProjectRateItWasImportedAt) {
    // The four-second sound is imported at 24, hence 4 x 24 = 96 frames below. Changing the
    // project to 25 afterwards separates the rate held by the clip from the rate of the timeline.
    ouvrir({}, "24");
    MediaPoolItem son = importer(test::son_wav(4.0));
    EXPECT_EQ(son.GetClipProperty("FPS"), "24");
    EXPECT_EQ(son.GetClipProperty("Frames"), "96");
    EXPECT_EQ(son.GetClipProperty("Type"), "Audio");
    EXPECT_EQ(son.GetClipProperty("Resolution"), "");
    ASSERT_TRUE(projet.SetSetting("timelineFrameRate", "25"));
    EXPECT_EQ(son.GetClipProperty("FPS"), "24");  // frozen
    // A second import after the change takes the new rate, which shows that the rate is read at
    // the moment of import and not once for the whole project.
    MediaPoolItem autre = importer(test::son_wav(4.0));
    EXPECT_EQ(autre.GetClipProperty("FPS"), "25");
    courante("T");
    // Source frame 24 at 24 fps is one second in, hence a left offset of 25 in timeline frames,
    // while the source start keeps its own count of 24.
    TimelineItem item = pool.AppendToTimeline({record(son, 24, 72)})[0];
    ASSERT_TRUE(item);
    EXPECT_EQ(item.GetDuration(), 50);          // 48 frames at 24 fps: two seconds at 25
    EXPECT_EQ(item.GetSourceStartFrame(), 24);  // the media's rate
    EXPECT_EQ(item.GetLeftOffset(), 25);        // the timeline's rate
    EXPECT_EQ(item.GetSourceEndFrame(), 71);    // inclusive: the rates differ
}

// recordFrame is absolute; below the start frame Resolve's answer is not recorded, so the
// simulator refuses it. Without one, records go end to end from the start frame.
TEST_F(Faits, RecordFramesAreAbsolute) {
    MediaPoolItem clip = importer(clip_timecode("25", "00:00:00:00", 2.0));
    Timeline t = courante("T");
    // One hour at 25 fps: 3600 x 25 = 90000, the same instant as the start timecode on the next
    // line.
    EXPECT_EQ(t.GetStartFrame(), 90000);
    EXPECT_EQ(t.GetStartTimecode(), "01:00:00:00");
    struct Cas {
        std::optional<std::int64_t> record;
        bool place;
        std::int64_t debut;
    };
    // The rows share one timeline, so their order matters. The first two fill 90000 to 90020; the
    // two refused records take no room. The fifth leaves a gap and ends at 90050, and the last one
    // starts there: a record without a position goes after the last item and does not fill the gap
    // from 90020 to 90040.
    const Cas cas[] = {{std::nullopt, true, 90000}, {std::nullopt, true, 90010}, {0, false, 0},
                       {89999, false, 0},           {90040, true, 90040},        {std::nullopt, true, 90050}};
    for (const auto& c : cas) {
        TimelineItem item = pool.AppendToTimeline({record(clip, 0, 10, c.record, 1)})[0];
        EXPECT_EQ(static_cast<bool>(item), c.place) << c.debut;
        if (item) {
            EXPECT_EQ(item.GetStart(), c.debut);
        }
    }
}

TEST_F(Faits, StartAndCurrentTimecodesAreAbsolute) {
    ouvrir({}, "24");
    MediaPoolItem clip = importer(clip_timecode("24", "00:00:00:00", 1.0, false));
    Timeline t = courante("T");
    // 3600 s x 24 = 86400. The item below is placed ten frames later, at the absolute frame 86410.
    EXPECT_EQ(t.GetStartFrame(), 86400);
    TimelineItem item = pool.AppendToTimeline({record(clip, 0, 10, 86410)})[0];
    // 00:59:50:00 is 3590 s, so the start frame becomes 3590 x 24 = 86160. That is 240 less than
    // before, and the item moves by the same amount, from 86410 to 86170, keeping its distance of
    // ten frames from the start.
    ASSERT_TRUE(t.SetStartTimecode("00:59:50:00"));
    EXPECT_EQ(t.GetStartTimecode(), "00:59:50:00");
    EXPECT_EQ(t.GetStartFrame(), 86160);
    EXPECT_EQ(item.GetStart(), 86170);  // the timeline moved with its start
    // Text that is not a timecode is refused with False rather than with an exception.
    EXPECT_FALSE(t.SetStartTimecode("pas un timecode"));
    struct Cas {
        const char* timecode;
        bool accepte;
    };
    // With the start at 00:59:50:00, the first value is what a position counted from zero would
    // look like, 21 seconds and 3 frames in, and it is refused. The second is that same position
    // written absolutely. The third is one frame before the start. The accepted value lies well
    // past the single ten-frame item, so the end of the content is not the limit.
    for (const auto& c : {Cas{"00:00:21:03", false}, Cas{"01:00:11:03", true}, Cas{"00:59:49:23", false}}) {
        EXPECT_EQ(t.SetCurrentTimecode(c.timecode), c.accepte) << c.timecode;
        if (c.accepte) {
            EXPECT_EQ(t.GetCurrentTimecode(), c.timecode);
        }
    }
}

// An endFrame equal to the clip's frame count: refused (reported on 19.1.3.7) or accepted,
// by option; a bare item takes the whole clip either way.
TEST_F(Faits, EndFrameEqualToTheFrameCountFollowsTheOption) {
    // Two seconds at 25 fps are 50 frames, numbered 0 to 49. Since the end is exclusive, 0 to 50
    // asks for the whole clip, and only this boundary depends on the option; 0 to 49 is accepted
    // under both settings.
    for (bool accepte : {false, true}) {
        SCOPED_TRACE(accepte);
        Simulateur::Options o;
        o.fin_egale_frames_acceptee = accepte;
        ouvrir(o);
        MediaPoolItem clip = importer(clip_timecode("25", "00:00:00:00", 2.0));
        courante("T");
        EXPECT_EQ(static_cast<bool>(pool.AppendToTimeline({record(clip, 0, 50)})[0]), accepte);
        EXPECT_TRUE(pool.AppendToTimeline({record(clip, 0, 49)})[0]);
        // A record with neither start nor end gives the full 50 frames even when an explicit end
        // of 50 is refused, so it is the form that works under both settings.
        TimelineItem entier = pool.AppendToTimeline({record(clip)})[0];
        ASSERT_TRUE(entier);
        EXPECT_EQ(entier.GetDuration(), 50);
    }
}

// --- silent failures of appends -------------------------------------------------------------

// An overlapping record is dropped; its answer is a phantom (or nothing, by option); what an
// errored call placed vanishes at the save.
TEST_F(Faits, OverlapsAreDroppedAndErroredCallsLoseTheirItemsAtTheSave) {
    for (bool fantomes : {true, false}) {
        SCOPED_TRACE(fantomes);
        Simulateur::Options o;
        o.fantomes = fantomes;
        ouvrir(o);
        MediaPoolItem clip = importer(clip_timecode("25", "00:00:00:00", 2.0));
        Timeline t = courante("T");
        const std::int64_t d = t.GetStartFrame();
        // A call without errors, placed at 0 to 10 from the start. It is the control: its item
        // must still be there after the save.
        auto propre = pool.AppendToTimeline({record(clip, 0, 10, d, 1)});
        // The first record is valid and lands at 20. The second, at 5 to 15, collides with the
        // item at 0 to 10, and that makes the whole call an errored one.
        auto erronee = pool.AppendToTimeline({record(clip, 0, 10, d + 20, 1), record(clip, 0, 10, d + 5, 1)});
        ASSERT_EQ(erronee.size(), 2u);
        EXPECT_TRUE(erronee[0]);
        // A phantom converts to true just like a real item, so testing the handle does not prove
        // that anything was placed. Its empty identifier, checked below, tells it apart.
        EXPECT_EQ(static_cast<bool>(erronee[1]), fantomes);
        if (fantomes) {
            EXPECT_EQ(erronee[1].GetUniqueId(), "");
        }
        // Reads the track again at each call, so the same lambda shows the state before and after
        // the save. Positions are given relative to the timeline's start.
        auto debuts = [&] {
            std::vector<std::int64_t> out;
            for (const auto& i : t.GetItemListInTrack("video", 1)) out.push_back(i.GetStart() - d);
            return out;
        };
        EXPECT_EQ(debuts(), (std::vector<std::int64_t>{0, 20}));  // the earlier item won
        // Until the save the valid record of the errored call looks well placed. The save removes
        // it too, although it overlapped nothing, and keeps the item of the clean call. A check
        // made before saving would miss this loss.
        ASSERT_TRUE(pm.SaveProject());
        EXPECT_EQ(debuts(), (std::vector<std::int64_t>{0}));  // the errored call's item is gone
    }
}

// --- project life ---------------------------------------------------------------------------

TEST_F(Faits, UnsavedChangesBlockTheSwitchAndTheDefaultProjectNeverSaves) {
    // A second simulator beside the fixture's: no project was created in it, so its current
    // project is still the default one.
    Simulateur s;
    ProjectManager gestion = s.scriptapp().GetProjectManager();
    EXPECT_EQ(gestion.GetCurrentProject().GetName(), "Untitled Project");
    EXPECT_FALSE(gestion.SaveProject());
    // Creating a timeline is enough to count as an unsaved change. From here this manager is
    // stuck: it cannot leave the project and cannot save it either.
    ASSERT_TRUE(gestion.GetCurrentProject().GetMediaPool().CreateEmptyTimeline("Brouillon"));  // a change
    EXPECT_FALSE(gestion.CreateProject("A"));  // blocked, though the name is free
    EXPECT_FALSE(gestion.SaveProject());       // and the default project cannot be saved
    ASSERT_TRUE(projet);                       // the fixture's project, made while clean
    ASSERT_TRUE(pm.LoadProject("Essai"));
    ASSERT_TRUE(pm.CreateProject("B"));  // clean: the switch goes through
    // Changing a setting also counts as an unsaved change. Creating "C" is refused until the save,
    // then the very same call succeeds.
    ASSERT_TRUE(pm.GetCurrentProject().SetSetting("colorScienceMode", "davinciYRGB"));
    EXPECT_FALSE(pm.CreateProject("C"));
    ASSERT_TRUE(pm.SaveProject());
    EXPECT_TRUE(pm.CreateProject("C"));
    EXPECT_FALSE(pm.LoadProject("C") && pm.CreateProject("C"));  // a taken name
}

// --- settings --------------------------------------------------------------------------------

TEST_F(Faits, SettingsAnswerAsResolveDoes) {
    Timeline t = courante("T");
    // appeler gives the raw answer, whose type can be checked. The typed GetSetting used two lines
    // below turns the same 25.0 into the text "25", without a decimal part.
    EXPECT_TRUE(projet.appeler("GetSetting", {"timelineFrameRate"}).est_reel());  // 25.0, a number
    EXPECT_TRUE(t.appeler("GetSetting", {"timelineFrameRate"}).est_reel());
    EXPECT_EQ(t.GetSetting("timelineFrameRate"), "25");  // our readers take a number or a text
    struct Cas {
        const char* cle;
        const char* valeur;
        bool accepte;
    };
    // The playback rate is refused even when the value asked for equals the project's own rate of
    // 25, so the refusal comes from the key and not from the value.
    const Cas cas[] = {{"timelineResolutionWidth", "1280", true},
                       {"timelineResolutionHeight", "720", true},
                       {"timelinePlaybackFrameRate", "25", false},
                       {"timelinePlaybackFrameRate", "50", false}};
    for (const auto& c : cas) EXPECT_EQ(projet.SetSetting(c.cle, c.valeur), c.accepte) << c.cle;
    // A timeline on the project's settings answers the project's resolution.
    EXPECT_EQ(t.GetSetting("timelineResolutionWidth"), "1280");
    EXPECT_EQ(t.GetSetting("timelineResolutionHeight"), "720");
    EXPECT_FALSE(t.SetSetting("timelinePlaybackFrameRate", "25"));
    // An unknown key gives an empty text, not an error, so a misspelt setting name can go
    // unnoticed by its caller.
    EXPECT_EQ(projet.GetSetting("settingThatDoesNotExist"), "");
}

TEST_F(Faits, TracksOfANewTimelineAndTheirKinds) {
    Timeline t = courante("T");
    EXPECT_EQ(t.GetTrackCount("video"), 1);
    EXPECT_EQ(t.GetTrackCount("audio"), 1);
    EXPECT_EQ(t.GetTrackCount("subtitle"), 0);
    // Track indexes start at 1 and a new timeline already has one audio track, so this one gets
    // index 2 and the next gets 3. When no kind is given the track is mono.
    ASSERT_TRUE(t.AddTrack("audio"));
    EXPECT_EQ(t.appeler("GetTrackSubType", {"audio", 2}).texte(), "mono");
    ASSERT_TRUE(t.AddTrack("audio", "stereo"));
    EXPECT_EQ(t.appeler("GetTrackSubType", {"audio", 3}).texte(), "stereo");
    ASSERT_TRUE(t.AddTrack("subtitle"));
    EXPECT_EQ(t.GetTrackCount("subtitle"), 1);
}

// No API places an SRT: whatever the record says, nothing lands on a subtitle track.
TEST_F(Faits, NoCallPlacesASubtitleFile) {
    vireline::test::TempDir dir;
    // The file is a well-formed subtitle with one cue, and the import recognises it as such. The
    // refusals below therefore concern the placing, not the reading of the file.
    vireline::test::write_file(dir / "a.srt", "1\n00:00:01,000 --> 00:00:02,000\nBonjour\n");
    MediaPoolItem srt = importer(dir / "a.srt");
    EXPECT_EQ(srt.GetClipProperty("Type"), "Subtitle");
    Timeline t = courante("T");
    ASSERT_TRUE(t.AddTrack("subtitle"));
    // The record is otherwise complete, with a valid absolute frame and an existing track 1. Going
    // through no type and then types 1 to 3 shows that no choice of media type lets it through.
    for (std::optional<int> type :
         {std::optional<int>{}, std::optional<int>{1}, std::optional<int>{2}, std::optional<int>{3}})
        EXPECT_FALSE(pool.AppendToTimeline({record(srt, {}, {}, t.GetStartFrame(), type, 1)})[0]);
    MediaPoolItem clip = importer(clip_timecode("25", "00:00:00:00", 1.0));
    // Type 3 is refused for an ordinary video clip as well, so it gives no way to reach the
    // subtitle track.
    EXPECT_FALSE(pool.AppendToTimeline({record(clip, 0, 10, {}, 3, 1)})[0]);  // not a media type
    EXPECT_TRUE(t.GetItemListInTrack("subtitle", 1).empty());
}

// --- item properties -----------------------------------------------------------------------

TEST_F(Faits, OnlyPictureKeysAreReadOrWritten) {
    MediaPoolItem clip = importer(clip_timecode("25", "00:00:00:00", 1.0));
    Timeline t = courante("T");
    // The record names no media type, so one append puts the picture on video track 1 and the
    // sound on audio track 1. The two items are then read from their tracks, because their
    // properties behave differently.
    ASSERT_TRUE(pool.AppendToTimeline({record(clip, 0, 10)})[0]);
    TimelineItem image = t.GetItemListInTrack("video", 1).at(0);
    TimelineItem son = t.GetItemListInTrack("audio", 1).at(0);
    EXPECT_EQ(image.GetProperty().size(), 26u);
    EXPECT_TRUE(son.GetProperty().empty());
    struct Cas {
        TimelineItem item;
        const char* cle;
        Valeur valeur;
        bool ecrit;
    };
    // Zoom and opacity on the picture are the only writes accepted. The speed keys are refused on
    // the picture and the level keys on the sound, so neither can be changed through SetProperty.
    const Cas cas[] = {
        {image, "ZoomX", 1.25, true},          {image, "Opacity", 50.0, true},      {image, "Speed", 50.0, false},
        {image, "PlaybackSpeed", 50.0, false}, {image, "RetimeSpeed", 50.0, false}, {image, "ClipSpeed", 50.0, false},
        {son, "Volume", -3.0, false},          {son, "Level", -3.0, false},         {son, "Gain", -3.0, false},
        {son, "AudioVolume", -3.0, false},     {image, "AudioVolume", -3.0, false}};
    for (const auto& c : cas) {
        EXPECT_EQ(c.item.SetProperty(c.cle, c.valeur), c.ecrit) << c.cle;
        // A refused key must also read back as nothing: the write has to leave no trace, besides
        // answering False.
        if (c.ecrit) EXPECT_EQ(c.item.GetProperty(c.cle), c.valeur) << c.cle;
        else EXPECT_TRUE(c.item.GetProperty(c.cle).est_rien()) << c.cle;
    }
}

// Answers that say True or False while something else happened.
TEST_F(Faits, GeneratorsKeepNoColourAndFairlightDeletesNothing) {
    MediaPoolItem clip = importer(clip_timecode("25", "00:00:00:00", 1.0));
    MediaPoolItem titre = sim->ajouter_clip_genere("Titre", 25, 50);
    Timeline t = courante("T");
    auto places = pool.AppendToTimeline({record(clip, 0, 10), record(titre, 0, 10)});
    ASSERT_TRUE(places.at(0) && places.at(1));
    struct Cas {
        TimelineItem item;
        const char* couleur;
        bool reponse;
        const char* lue;
    };
    // The rows act on the same two items, one after the other. "Teal" set by the first row is
    // still there after the two refusals, so neither a colour that is not accepted nor an empty
    // text clears it. In the last row the answer is True but the colour reads back empty, so the
    // return value alone proves nothing for a generated clip.
    const Cas cas[] = {{places[0], "Teal", true, "Teal"},
                       {places[0], "Fuchsia", false, "Teal"},  // a marker colour
                       {places[0], "", false, "Teal"},
                       {places[1], "Teal", true, ""}};  // True, and nothing kept
    for (const auto& c : cas) {
        EXPECT_EQ(c.item.SetClipColor(c.couleur), c.reponse) << c.couleur;
        EXPECT_EQ(c.item.GetClipColor(), c.lue) << c.couleur;
    }
    Dict cdl;
    cdl[Cle("NodeIndex")] = 1;
    EXPECT_TRUE(places[0].SetCDL(cdl));
    EXPECT_FALSE(places[1].SetCDL(cdl));                            // a generator
    // The argument changes the type of the answer: a real number when it is true, an integer when
    // it is left out. A reader of the raw value has to accept both.
    EXPECT_TRUE(places[0].appeler("GetStart", {true}).est_reel());  // fractional frames asked
    EXPECT_TRUE(places[0].appeler("GetStart").est_entier());
    // The open page decides whether a deletion works. The same call on the same item fails here
    // and succeeds once the edit page is open.
    ASSERT_TRUE(sim->scriptapp().OpenPage("fairlight"));
    EXPECT_FALSE(t.DeleteClips({places[0]}));
    ASSERT_TRUE(sim->scriptapp().OpenPage("edit"));
    EXPECT_TRUE(t.DeleteClips({places[0]}));
    // Video track 1 held the clip and the title, and only the title remains.
    EXPECT_EQ(t.GetItemListInTrack("video", 1).size(), 1u);
    EXPECT_EQ(t.GetItemListInTrack("audio", 1).size(), 1u);  // the linked sound stays
}

// --- colour ----------------------------------------------------------------------------------

TEST_F(Faits, LutsResolveOnlyUnderTheMasterFolder) {
    vireline::test::TempDir maitre;
    vireline::test::write_file(maitre / "Sub" / "Look.cube", "LUT_3D_SIZE 2\n");
    vireline::test::write_file(maitre / "Racine.cube", "LUT_3D_SIZE 2\n");
    vireline::test::TempDir ailleurs;
    vireline::test::write_file(ailleurs / "Perso.cube", "LUT_3D_SIZE 2\n");
    Simulateur::Options o;
    // The LUT folder is an option of the simulator, so the test depends on no installation. It
    // must be set before ouvrir builds the simulator.
    o.dossier_lut_maitre = maitre.path();
    ouvrir(o);
    MediaPoolItem clip = importer(clip_timecode("25", "00:00:00:00", 1.0));
    courante("T");
    TimelineItem item = pool.AppendToTimeline({record(clip, 0, 10, {}, 1)})[0];
    NodeGraph g = item.GetNodeGraph();
    ASSERT_EQ(g.GetNumNodes(), 1);
    EXPECT_EQ(g.GetLUT(1), "");
    struct Cas {
        std::string chemin;
        int noeud;
        bool accepte;
        const char* lue;
    };
    // A path is accepted only when it is relative to the master folder and leads to a file inside
    // it. Backslashes are taken as separators and read back as slashes. "Sub/../../x.cube" climbs
    // out of the folder, and an absolute path is refused even when it names the very file that the
    // first row accepts.
    const Cas cas[] = {
        {"Sub/Look.cube", 1, true, "Sub/Look.cube"},
        {"Sub\\Look.cube", 1, true, "Sub/Look.cube"},
        {"Racine.cube", 1, true, "Racine.cube"},
        {(maitre / "Sub" / "Look.cube").string(), 1, false, ""},  // absolute, even inside
        {(ailleurs / "Perso.cube").string(), 1, false, ""},
        {"Perso.cube", 1, false, ""},  // a bare name from another folder
        {"Sub/../../x.cube", 1, false, ""},
        {"Absente.cube", 1, false, ""},
        {"Sub/Look.cube", 2, false, ""},  // no second node
        {"", 1, false, ""},
    };
    for (const auto& c : cas) {
        // Clears the LUT left by the previous row. Without this the fourth row, which is refused,
        // would still read "Racine.cube" from the third.
        ASSERT_TRUE(g.ResetAllGrades());
        EXPECT_EQ(g.SetLUT(c.noeud, c.chemin), c.accepte) << c.chemin;
        // Node 1 is read even in the row that aims at node 2, which shows that a refused write
        // does not fall back on the first node.
        EXPECT_EQ(g.GetLUT(1), c.lue) << c.chemin;
    }
}

TEST_F(Faits, ResetAllGradesEitherKeepsTheNodesOrLeavesOneAndDrxReplacesTheGraph) {
    vireline::test::TempDir dir;
    vireline::test::write_file(dir / "Look.drx", "<?xml version=\"1.0\"?><Gallery/>");
    for (bool garde : {true, false}) {
        SCOPED_TRACE(garde);
        Simulateur::Options o;
        o.reset_garde_les_noeuds = garde;
        ouvrir(o);
        MediaPoolItem clip = importer(clip_timecode("25", "00:00:00:00", 1.0));
        courante("T");
        TimelineItem item = pool.AppendToTimeline({record(clip, 0, 10, {}, 1)})[0];
        // The graph gets three named nodes, so that the two results of a reset can be told apart
        // by count and by label. A single unnamed node would look the same in both cases.
        sim->definir_noeuds(item, {"Balance", "Look", "Sortie"});
        Dict cdl;
        cdl[Cle("NodeIndex")] = 2;
        cdl[Cle("Slope")] = "1.1 1.0 1.0";
        ASSERT_TRUE(item.SetCDL(cdl));
        EXPECT_FALSE(item.offre("GetCDL"));  // no getter: the record is for inspection
        EXPECT_EQ(sim->cdl(item, 2).at(Cle("Slope")).texte(), "1.1 1.0 1.0");
        NodeGraph g = item.GetNodeGraph();
        ASSERT_TRUE(g.ResetAllGrades());
        EXPECT_EQ(g.GetNumNodes(), garde ? 3 : 1);
        EXPECT_EQ(g.GetNodeLabel(1), garde ? "Balance" : "");
        // The correction of node 2 is gone under both options. When the nodes are kept, the reset
        // empties them but leaves their number and their labels.
        EXPECT_TRUE(sim->cdl(item, 2).empty());
        // Each failure has its own cause: first a file that does not exist, then an existing file
        // with a mode of 5, which is not accepted. The same file with mode 1 goes through.
        EXPECT_FALSE(g.appeler("ApplyGradeFromDRX", {(dir / "absent.drx").string(), 0}).vrai());
        EXPECT_FALSE(g.appeler("ApplyGradeFromDRX", {(dir / "Look.drx").string(), 5}).vrai());
        EXPECT_TRUE(g.appeler("ApplyGradeFromDRX", {(dir / "Look.drx").string(), 1}).vrai());
        EXPECT_EQ(g.GetNumNodes(), 1);
        // The label matches the name of the file, Look.drx. When the reset left a single unnamed
        // node, no node called "Look" remained, and the file's content names none.
        EXPECT_EQ(g.GetNodeLabel(1), "Look");
    }
}

// --- markers ---------------------------------------------------------------------------------

TEST_F(Faits, MarkersOfTimelinesItemsAndClipsCountInTheirOwnFrames) {
    MediaPoolItem clip = importer(clip_timecode("25", "00:00:00:00", 1.0));
    Timeline t = courante("T");
    TimelineItem item = pool.AppendToTimeline({record(clip, 0, 10, {}, 1)})[0];
    // Poignee is the common handle type, so one loop can run the same calls by name on a timeline,
    // an item and a pool clip.
    struct Cas {
        Poignee porteur;
        std::int64_t frame;
    };
    const Cas cas[] = {{t, 0}, {t, 90000}, {item, 3}, {clip, 20}};  // an absolute frame is echoed, unchecked
    for (const auto& c : cas) {
        EXPECT_TRUE(c.porteur.appeler("AddMarker", {c.frame, "Blue", "n", "", 1, "x"}).vrai());
        // A frame holds one marker per carrier: a second one is refused even with another colour,
        // and the first stays, as its custom data shows below.
        EXPECT_FALSE(c.porteur.appeler("AddMarker", {c.frame, "Red", "n", "", 1}).vrai());  // taken
        // Kept in a local variable because m refers to a value inside it.
        Valeur marqueurs = c.porteur.appeler("GetMarkers");
        ASSERT_TRUE(marqueurs.est_dict());
        const Valeur& m = marqueurs.comme_dict().at(Cle(c.frame));
        // The duration was sent as the integer 1 and comes back as a real number.
        EXPECT_TRUE(m["duration"].est_reel());
        EXPECT_EQ(m["customData"].texte(), "x");
    }
    // "All" stands for every colour and acts on this item alone. The timeline still has the two
    // markers set at frames 0 and 90000, which are separate keys.
    EXPECT_TRUE(item.appeler("DeleteMarkersByColor", {"All"}).vrai());
    EXPECT_TRUE(item.appeler("GetMarkers").comme_dict().empty());
    EXPECT_EQ(t.GetMarkers().size(), 2u);  // the timeline's stay
}

// --- timelines as clips -----------------------------------------------------------------------

TEST_F(Faits, ATimelinesPoolClipNestsAndTimelinesComeFromClips) {
    MediaPoolItem clip = importer(clip_timecode("25", "00:00:00:00", 2.0));
    Timeline interieure = courante("Intérieure");
    ASSERT_TRUE(pool.AppendToTimeline({record(clip, 0, 30, {}, 1)})[0]);
    MediaPoolItem entree;
    // A timeline also appears in the pool as a clip of type "Timeline". Only one exists at this
    // point, so the loop cannot pick the wrong one; the search has to come before the outer
    // timeline is created.
    for (const auto& c : pool.GetRootFolder().GetClipList())
        if (c.GetClipProperty("Type") == "Timeline") entree = c;
    ASSERT_TRUE(entree);
    // The inner timeline is still the current one here, so this append would place it inside
    // itself.
    EXPECT_FALSE(pool.AppendToTimeline({record(entree)})[0]);  // not into itself
    Timeline exterieure = courante("Extérieure");
    ASSERT_TRUE(exterieure.AddTrack("video"));
    // The record gives no source range, so the nested item takes the inner timeline's full length,
    // the 30 frames appended above. It goes on track 2, which had to be added first.
    TimelineItem imbrique = pool.AppendToTimeline({record(entree, {}, {}, exterieure.GetStartFrame() + 10, {}, 2)})[0];
    ASSERT_TRUE(imbrique);
    EXPECT_EQ(imbrique.GetStart(), exterieure.GetStartFrame() + 10);
    EXPECT_EQ(imbrique.GetDuration(), 30);
    EXPECT_EQ(imbrique.GetName(), "Intérieure");
    EXPECT_EQ(imbrique.GetMediaPoolItem().GetUniqueId(), entree.GetUniqueId());
    EXPECT_EQ(imbrique.GetMediaPoolItem().appeler("GetTimeline").est_objet(), true);  // 21.0.4

    // From clips: they must sit in the current bin; a repeated clip counts once.
    Timeline depuis = objet_de<Timeline>(
        pool.appeler("CreateTimelineFromClips", {"Depuis", Liste{Valeur(clip.objet()), Valeur(clip.objet())}}));
    ASSERT_TRUE(depuis);
    EXPECT_EQ(depuis.GetItemListInTrack("video", 1).size(), 1u);
    Folder bin = pool.AddSubFolder(pool.GetRootFolder(), "Ailleurs");
    // Moves the current folder away while the clip stays in the root. The call that worked above
    // then gives nothing, although the clip itself has not changed.
    ASSERT_TRUE(pool.SetCurrentFolder(bin));
    EXPECT_TRUE(pool.appeler("CreateTimelineFromClips", {"Refusée", Liste{Valeur(clip.objet())}}).est_rien());
}

// --- versions and edition ---------------------------------------------------------------------

TEST(FaitsVersions, CallsABuildLacksAreAbsentAndDirSaysSo) {
    struct Cas {
        const char* version;
        const char* type;
        const char* methode;
        bool present;
    };
    // Most methods are checked on both sides of the build that brings them, so a limit moved by
    // one version fails a row. Timeline.AddMarker, present in the oldest build, and
    // TimelineItem.GetCDL, absent, are checked on one build each.
    const Cas cas[] = {
        {"21.0.4", "TimelineItem", "GetSpeed", false},
        {"21.0.4", "TimelineItem", "SetSpeed", false},
        {"21.1", "TimelineItem", "GetSpeed", true},
        {"21.1", "TimelineItem", "SetSpeed", true},
        {"21.0.4", "Timeline", "NormalizeAudioLevel", false},
        {"21.1", "Timeline", "NormalizeAudioLevel", true},
        {"21.0.4", "Timeline", "GetNormalizeAudioModes", false},
        {"21.1", "Timeline", "GetNormalizeAudioModes", true},
        {"21.0.3", "MediaPoolItem", "GetTimeline", false},
        {"21.0.4", "MediaPoolItem", "GetTimeline", true},
        {"19.1.3.7", "Timeline", "AddMarker", true},
        {"21.0.4", "TimelineItem", "GetCDL", false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(std::string(c.version) + " " + c.type + "." + c.methode);
        Simulateur::Options o;
        o.version = c.version;
        // The version is part of the options and fixed when the simulator is built, so each row
        // makes its own project, clip, timeline and item instead of using the fixture.
        Simulateur sim(o);
        Resolve r = sim.scriptapp();
        Project p = r.GetProjectManager().CreateProject("P");
        ASSERT_TRUE(p.SetSetting("timelineFrameRate", "25"));
        MediaPool pool = p.GetMediaPool();
        MediaPoolItem clip = pool.ImportMedia({clip_timecode("25", "00:00:00:00", 1.0, false).string()}).at(0);
        Timeline t = pool.CreateEmptyTimeline("T");
        TimelineItem item = pool.AppendToTimeline({AppendRecord{clip, 0, 10, {}, {}, {}}}).at(0);
        // Picks the object that carries the method. Any type name other than the two tested falls
        // through to the pool clip, so a new row for another type needs a branch here.
        const Poignee cible = std::string(c.type) == "Timeline"       ? Poignee(t.objet())
                              : std::string(c.type) == "TimelineItem" ? Poignee(item.objet())
                                                                      : Poignee(clip.objet());
        EXPECT_EQ(cible.offre(c.methode), c.present);
        // An absent method must be reported the same way by offre and by the call itself. A
        // present one is only looked up, since calling it without arguments would test something
        // else.
        if (!c.present) {
            EXPECT_THROW(cible.appeler(c.methode), MethodeAbsente);
        }
    }
}

TEST(FaitsVersions, VersionProductNameAndConstantsFollowTheBuild) {
    struct Cas {
        const char* version;
        bool studio;
        const char* texte;
        const char* produit;
        bool normalisation;
    };
    const Cas cas[] = {{"21.0.4", true, "21.0.4.0", "DaVinci Resolve Studio", false},
                       {"19.1.3.7", false, "19.1.3.7", "DaVinci Resolve", false},
                       {"21.1", true, "21.1.0.0", "DaVinci Resolve Studio", true}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.version);
        Simulateur::Options o;
        o.version = c.version;
        o.studio = c.studio;
        Simulateur sim(o);
        Resolve r = sim.scriptapp();
        EXPECT_EQ(r.appeler("GetVersionString").texte(), c.texte);
        EXPECT_EQ(r.appeler("GetVersion").comme_liste().size(), 5u);
        EXPECT_EQ(r.appeler("GetProductName").texte(), c.produit);
        // On a build without the constant the accessor answers nothing instead of throwing, so a
        // caller can test the value or ask offre; both must agree.
        EXPECT_EQ(r.NORMALIZE_AUDIO_SET_LEVEL_RELATIVE().est_rien(), !c.normalisation);
        EXPECT_EQ(r.offre("NORMALIZE_AUDIO_SET_LEVEL_RELATIVE"), c.normalisation);
    }
    // A fixed environment holds only the variables listed here, so what is set on the machine
    // cannot change the result. The second reading below lists none and shows the default version.
    auto env =
        fondation::Environnement::fixe(fondation::Systeme::Autre, "/tmp",
                                       {{"VIRELINE_RESOLVE_VERSION", "21.1"}, {"VIRELINE_RESOLVE_LUT_DIR", "/luts"}});
    const auto o = Simulateur::Options::depuis(env);
    EXPECT_EQ(o.version, "21.1");
    EXPECT_EQ(o.dossier_lut_maitre, fs::path("/luts"));
    EXPECT_EQ(Simulateur::Options::depuis(fondation::Environnement::fixe(fondation::Systeme::Autre, "/tmp")).version,
              "21.0.4");
}

}  // namespace
}  // namespace vireline::ostravel::resolve
