// Assembly in the simulated Resolve, on generated clips with a start timecode: what the timeline
// holds when read back, and each fault the assembly must not have.

#include <gtest/gtest.h>

#include "montage_fixture.h"
#include "ostravel/montage/couleurs.h"
#include "ostravel/montage/projet_resolve.h"
#include "ostravel/montage/section.h"

namespace vireline::ostravel::montage::test {
namespace {

using namespace resolve;
using vireline::test::copy_to;
using vireline::test::TempDir;
using vireline::test::write_file;

// Each test gets its own temporary folder of six one-second clips and its own simulated Resolve.
// SetUp fills the folder, lancer runs the assembly on it, and projet and timeline read back what
// Resolve then holds, so a check can set the returned summary against the real timeline. Tests
// that need another Resolve build or another fault replace `sim`, or plant answers in it, before
// calling lancer.
class Montage : public ::testing::Test {
protected:
    // Members initialise in declaration order and each builds on an earlier one: `racine` needs
    // `t`, `resolve` needs `sim`, `pm` needs `resolve`. Reordering them would read a member before
    // it is built.
    TempDir t;
    fs::path racine = t.path() / "Mariage Dupont";
    // The simulator is owned here. A test that assigns a new one must fetch `resolve` and `pm`
    // again from it, otherwise they still refer to the previous simulator.
    std::unique_ptr<Simulateur> sim = simulateur();
    Resolve resolve = sim->scriptapp();
    ProjectManager pm = resolve.GetProjectManager();
    std::vector<std::string> progression;

    // The same 25 fps clip is copied under five names, so files differ by path and not by content.
    // r50.mov is the one clip at another rate: 50 pictures in one second against 25 for the
    // others.
    void SetUp() override {
        const fs::path c25 = clip_genere(25, "1");
        copy_to(c25, racine / "01 - Mairie" / "a.mov");
        copy_to(c25, racine / "01 - Mairie" / "b.mov");
        copy_to(clip_genere(50, "1"), racine / "02 - Cocktail" / "B-roll" / "r50.mov");
        copy_to(c25, racine / "02 - Cocktail" / "B-roll" / "r25.mov");
        copy_to(c25, racine / "03 - Discours" / "d.mov");
        copy_to(c25, racine / "04 - Divers" / "e.mov");
    }

    // Progress reports are kept as "done/total — text" and add up over several runs, since nothing
    // empties the list between them. The default options give no shooting date for any clip, so
    // the order expected here comes from the folders.
    ResumeMontage lancer(OptionsMontage o = options_de_test()) {
        return monter(resolve, racine, o, [this](int fait, int total, const std::string& texte) {
            progression.push_back(std::to_string(fait) + "/" + std::to_string(total) + " — " + texte);
        });
    }
    // Asked from the manager at each call, because the assembly changes the current project; a
    // Project kept from before the run would be the one left behind.
    Project projet() { return pm.GetCurrentProject(); }
    // Gives an empty Timeline when no name matches, hence the ASSERT_TRUE on the handle before it
    // is read in the first test.
    Timeline timeline(const std::string& nom) { return timeline_nommee(projet(), nom); }
};

// Keeps the file names in track order, so that one comparison checks the presence, the order and
// the absence of duplicates.
std::vector<std::string> fichiers(const std::vector<ItemLu>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.fichier);
    return out;
}

// The whole nominal result in one run: order, cuts, colours, markers, sound, summary, bins and
// progress. Divers is expected before Discours although its folder number is higher, so the order
// is not that of the folder names.
TEST_F(Montage, SectionsInTheOrderOfTheDayColouredMarkedFromTheFilesFirstPicture) {
    const auto r = lancer();
    EXPECT_EQ(r.projet, "Mariage Dupont");
    EXPECT_EQ(r.timeline, "Mariage Dupont — montage");
    EXPECT_EQ(projet().GetName(), "Mariage Dupont");
    const Timeline tl = timeline(r.timeline);
    ASSERT_TRUE(tl);
    EXPECT_EQ(projet().GetCurrentTimeline().GetName(), r.timeline);

    const auto items = items_lus(tl);
    EXPECT_EQ(fichiers(items), (std::vector<std::string>{"a.mov", "b.mov", "r25.mov", "r50.mov", "e.mov", "d.mov"}));
    // Timecoded files (10:00:00:00) are cut from their first picture, end to end, whole.
    std::int64_t attendu = 0;
    // Each start must equal the previous end, which rules out both gaps and overlaps. A zero left
    // offset proves the cut is counted from the file's first picture: an offset taken from the
    // 10:00:00:00 timecode would be far above zero.
    for (const auto& i : items) {
        EXPECT_EQ(i.gauche, 0) << i.fichier;
        EXPECT_EQ(i.debut, attendu) << i.fichier;
        // At 50 % the 50 source pictures of r50.mov fill 50 timeline frames, two seconds at 25
        // fps. Left at full speed it would fill only 25.
        EXPECT_EQ(i.duree, i.fichier == "r50.mov" ? 50 : 25) << i.fichier;  // the 50 fps B-roll at 50 %
        attendu = i.debut + i.duree;
    }
    // Clip colours and marker colours do not share all their names: the B-roll clips are Lime
    // under a Green marker, and Teal clips sit under a Mint one. Both sides are therefore checked
    // separately.
    std::vector<std::string> couleurs;
    for (const auto& i : items) couleurs.push_back(i.couleur);
    EXPECT_EQ(couleurs, (std::vector<std::string>{"Yellow", "Yellow", "Lime", "Lime", "Teal", "Violet"}));

    // Marker positions follow from the lengths: Mairie is 2 × 25 = 50 frames, the B-roll 25 + 50 =
    // 75, so Divers starts at 125 and, one 25-frame clip later, Discours at 150.
    const auto m = marqueurs_lus(tl);
    ASSERT_EQ(m.size(), 4u);
    const std::string d = SEPARATEUR_NOM;
    EXPECT_EQ(m[0].image, 0);
    EXPECT_EQ(m[0].nom, "01 - Mairie");
    EXPECT_EQ(m[0].couleur, "Yellow");
    EXPECT_EQ(m[1].image, 50);
    EXPECT_EQ(m[1].nom, "02 - Cocktail" + d + "B-roll");
    EXPECT_EQ(m[1].couleur, "Green");
    EXPECT_EQ(m[2].image, 125);
    EXPECT_EQ(m[2].couleur, "Mint");  // Teal, the third colour of the palette
    EXPECT_EQ(m[3].image, 150);
    EXPECT_EQ(m[3].nom, "03 - Discours");
    for (const auto& x : m) EXPECT_EQ(x.donnees, MARQUE_VIRELINE);

    // The B-roll's sound follows its picture.
    bool son_ralenti = false;
    // Sound is a separate item on its own track, so slowing the picture alone would leave it at 25
    // frames and out of step. The flag also stays false if the sound is absent.
    for (const auto& s : items_lus(tl, "audio", 1))
        if (s.fichier == "r50.mov") son_ralenti = s.duree == 50;
    EXPECT_TRUE(son_ralenti);

    EXPECT_EQ(r.sections, 4);
    EXPECT_EQ(r.clips, 6);
    EXPECT_EQ(r.marqueurs, 4);
    EXPECT_EQ(r.cadence, 25.0);
    EXPECT_EQ(r.ralentis, 1);
    EXPECT_TRUE(r.ralentis_a_la_main.empty());
    EXPECT_TRUE(r.non_importes.empty());
    EXPECT_TRUE(r.manquants.empty());
    EXPECT_EQ(r.chutes, 0);
    EXPECT_EQ(r.timeline_chutes, "");
    // Searching backwards from position 0 can only match at the very start, so this is a "begins
    // with" test; the reason that follows the prefix is left free and printed on failure.
    EXPECT_EQ(r.passages, 0);
    // Colour layers are another module's: not laid, and said so.
    EXPECT_EQ(r.calques.rfind("calques non posés : ", 0), 0u) << r.calques;

    // The summary's keys, exactly, then what the editor must be told.
    std::vector<std::string> cles;
    // Kept in a named variable because items() only refers to the object: looping straight over
    // `r.en_json().items()` would let the temporary die before the first key is read.
    const nlohmann::json resume = r.en_json();
    for (const auto& [k, v] : resume.items()) cles.push_back(k);
    std::vector<std::string> attendues = {"avertissement",   "calques",
                                          "projet",          "timeline",
                                          "sections",        "clips",
                                          "marqueurs",       "cadence",
                                          "ralentis",        "rognes",
                                          "ecartes",         "sols",
                                          "transcrits",      "phrases",
                                          "document",        "chutes",
                                          "timeline_chutes", "proxys",
                                          "passages",        "non_importes",
                                          "manquants",       "ralentis_a_la_main",
                                          "remarques",       "conformes"};
    // The JSON object hands out its keys in alphabetical order, so the expected list is sorted the
    // same way. A key added to or removed from the summary fails here until this list follows.
    std::sort(attendues.begin(), attendues.end());
    EXPECT_EQ(cles, attendues);

    // One bin per section, named like it, holding its clips.
    std::map<std::string, std::size_t> bins;
    // Bins are indexed by name, and at() throws for an absent one, which fails the test instead of
    // comparing with a zero created on the spot.
    for (const auto& b : projet().GetMediaPool().GetRootFolder().GetSubFolderList())
        bins[b.GetName()] = b.GetClipList().size();
    EXPECT_EQ(bins.at("01 - Mairie"), 2u);
    EXPECT_EQ(bins.at("02 - Cocktail" + d + "B-roll"), 2u);
    ASSERT_FALSE(progression.empty());
    // The count is of clips, not sections: the first report already stands at 2 because Mairie
    // holds two clips.
    EXPECT_EQ(progression.front(), "2/6 — 01 - Mairie");
    EXPECT_EQ(progression.back(), "6/6 — 03 - Discours");
}

TEST_F(Montage, ASecondRunAddsANumberedTimelineImportsNothingAndLosesNothing) {
    const auto avant_disque = etat_disque(racine);
    const auto r1 = lancer();
    // An editor's timeline named like one of ours, without our marker.
    MediaPool pool = projet().GetMediaPool();
    // The name begins exactly like one of our timelines, so a check on the name alone would claim
    // it. Only the marker data tells the two apart.
    Timeline editeur = pool.CreateEmptyTimeline("Mariage Dupont — montage — avant colo");
    ASSERT_TRUE(editeur);
    EXPECT_FALSE(est_timeline_vireline(editeur));
    EXPECT_TRUE(est_timeline_vireline(timeline(r1.timeline)));
    // Reads the pool afresh at each call and counts the paths that lead to a real item, so a
    // second import of the same files under other paths would show.
    auto clips_du_pool = [&] {
        std::size_t n = 0;
        for (const auto& [chemin, item] : index_du_pool(projet().GetMediaPool())) n += item ? 1 : 0;
        return n;
    };
    const std::size_t importes = clips_du_pool();
    // Counted after the editor's timeline was added, so the difference of one found below belongs
    // to the second run alone.
    const int timelines = projet().GetTimelineCount();

    const auto r2 = lancer();
    EXPECT_EQ(r2.timeline, "Mariage Dupont — montage (2)");
    EXPECT_EQ(clips_du_pool(), importes);
    EXPECT_EQ(projet().GetTimelineCount(), timelines + 1);
    EXPECT_EQ(items_lus(timeline(r1.timeline)).size(), 6u);
    EXPECT_EQ(items_lus(timeline(r2.timeline)).size(), 6u);
    EXPECT_TRUE(timeline("Mariage Dupont — montage — avant colo"));
    EXPECT_EQ(etat_disque(racine), avant_disque);
}

// Both files have a video extension but no video inside, so they are picked up as rushes and fail
// only at import. They are reported in section order, and the six good clips are placed all the
// same.
TEST_F(Montage, ClipsResolveCannotImportAreNamed) {
    write_file(racine / "01 - Mairie" / "vide.mp4", "");
    write_file(racine / "04 - Divers" / "texte.mov", "pas une vidéo");
    const auto r = lancer();
    EXPECT_EQ(r.non_importes, (std::vector<std::string>{"vide.mp4", "texte.mov"}));
    EXPECT_EQ(r.clips, 6);
    bool dit = false;
    // Both names must appear in the same remark; two remarks naming one file each would not
    // satisfy this.
    for (const auto& x : r.remarques)
        dit |= x.find("vide.mp4") != std::string::npos && x.find("texte.mov") != std::string::npos;
    EXPECT_TRUE(dit);
}

TEST_F(Montage, AnEndNeverPassesThePicturesTheFileHolds) {
    copy_to(clip_court(), racine / "04 - Divers" / "android.mkv");
    const auto r = lancer();
    // Found by file name because the pool index is keyed by full path. The handle stays empty if
    // the import failed, and the assertion below then stops the test.
    MediaPoolItem media;
    for (const auto& [chemin, item] : index_du_pool(projet().GetMediaPool()))
        if (fs::path(chemin).filename() == "android.mkv") media = item;
    ASSERT_TRUE(media);
    // What the file announces (its sound runs longer than its 25 pictures).
    const auto annoncees = Valeur(media.GetClipProperty("Frames")).nombre();
    // Guards the premise: if the file announced 25 pictures or fewer, the length check below would
    // pass without proving anything.
    ASSERT_TRUE(annoncees && *annoncees > 25) << media.GetClipProperty("Frames");
    for (const auto& i : items_lus(timeline(r.timeline))) {
        if (i.fichier == "android.mkv") {
            EXPECT_EQ(i.duree, 25);  // what it holds
        }
    }
    EXPECT_EQ(r.clips, 7);
}

// A Resolve that refuses an end equal to "Frames", and one that accepts it.
TEST_F(Montage, AnEndEqualToTheFrameCountIsTriedOnceThenShortenedWhenRefused) {
    // Each pass starts from a new simulator, and so from an empty project, which keeps what was
    // learnt about refusals in one pass from reaching the other through Resolve.
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refusée" : "acceptée");
        sim = simulateur("21.1", !refuse);
        resolve = sim->scriptapp();
        pm = resolve.GetProjectManager();
        int fins_egales = 0;  // records sent with an end equal to the clip's frame count
        // This hook only observes: returning nullopt lets the simulator handle the call as usual.
        // It first skips calls whose argument is not a list of records.
        sim->repondre("AppendToTimeline", [&](const Liste& a) -> std::optional<Valeur> {
            if (a.empty() || !a[0].est_liste()) return std::nullopt;
            for (const auto& r : a[0].comme_liste()) {
                auto fin = r["endFrame"].nombre();
                auto item = objet_de<MediaPoolItem>(r["mediaPoolItem"]);
                // `fin` is tested first because two empty optionals compare equal, and a record
                // without an end would otherwise be counted.
                if (fin && item && Valeur(item.GetClipProperty("Frames")).nombre() == fin) ++fins_egales;
            }
            return std::nullopt;
        });
        const auto r = lancer();
        EXPECT_EQ(r.clips, 6);
        EXPECT_TRUE(r.manquants.empty());
        for (const auto& i : items_lus(timeline(r.timeline))) {
            if (i.fichier == "r50.mov") continue;  // slowed: its length is checked elsewhere
            // When refused, the end drops from 25 to 24 and each clip loses its last picture; when
            // accepted, all 25 stay.
            EXPECT_EQ(i.duree, refuse ? 24 : 25) << i.fichier;
        }
        // Refused: learnt at the first clip, never sent again.
        if (refuse) {
            EXPECT_EQ(fins_egales, 1);
        } else {
            EXPECT_EQ(fins_egales, 6);
        }
    }
}

TEST_F(Montage, OnlyWhatARereadAfterSavingShowsIsCounted) {
    // Set at the first save so that only one item is lost, however many saves follow. The item
    // removed is the second of the track, b.mov, and the summary must fall from 6 clips to 5 and
    // name it.
    bool perdu = false;
    sim->repondre("SaveProject", [&](const Liste&) -> std::optional<Valeur> {
        if (perdu) return std::nullopt;
        perdu = true;
        // Resolve drops an item of a failed call at the save.
        Timeline tl = pm.GetCurrentProject().GetCurrentTimeline();
        auto items = tl.GetItemListInTrack("video", 1);
        if (items.size() > 1) tl.DeleteClips({items[1]}, false);
        return std::nullopt;
    });
    const auto r = lancer();
    EXPECT_EQ(r.clips, 5);
    EXPECT_EQ(r.manquants, std::vector<std::string>{"b.mov"});
    bool dit = false;
    for (const auto& x : r.remarques) dit |= x.find("b.mov") != std::string::npos;
    EXPECT_TRUE(dit);
}

TEST_F(Montage, PhantomItemsAnsweredByTheAppendAreNotCounted) {
    // Resolve answers an item for every record of the B-roll section but places none of them.
    sim->repondre("AppendToTimeline", [&](const Liste& a) -> std::optional<Valeur> {
        if (a.empty() || !a[0].est_liste()) return std::nullopt;
        // The B-roll call is recognised by the presence of r25.mov among its records; the calls
        // for other sections go through normally.
        for (const auto& r : a[0].comme_liste()) {
            auto item = objet_de<MediaPoolItem>(r["mediaPoolItem"]);
            if (item && item.GetClipProperty("File Path").find("r25.mov") != std::string::npos) {
                Timeline tl = pm.GetCurrentProject().GetCurrentTimeline();
                auto existants = tl.GetItemListInTrack("video", 1);
                // One answer per record, so the size of the reply looks right. Each is the first
                // item already on the track, a real object from another section, so neither the
                // count nor the validity of the handles reveals that nothing was placed.
                Liste fantomes;
                for (std::size_t i = 0; i < a[0].comme_liste().size(); ++i)
                    fantomes.emplace_back(existants.empty() ? Valeur() : Valeur(existants.front().objet()));
                return Valeur(fantomes);
            }
        }
        return std::nullopt;
    });
    const auto r = lancer();
    // The section's records go in one call: both of its clips are missing, and said so.
    EXPECT_EQ(r.manquants, (std::vector<std::string>{"r25.mov", "r50.mov"}));
    EXPECT_EQ(r.clips, 4);
    EXPECT_EQ(r.sections, 3);
    EXPECT_EQ(items_lus(timeline(r.timeline)).size(), 4u);
}

// Slowing the 50 fps B-roll: a Resolve without the speed call, one whose call answers True and
// does nothing, and one where it works.
TEST_F(Montage, SlowMotionCountsOnlyWhatAReadBackConfirms) {
    // One scenario: the Resolve build, the fault planted in the fresh simulator, then the expected
    // number of slowed clips and the expected length of r50.mov.
    struct Cas {
        const char* nom;
        const char* version;
        std::function<void(Simulateur&)> preparer;
        int ralentis;
        std::int64_t duree;
    };
    // The last case answers True without changing the speed, so r50.mov keeps 25 frames; trusting
    // the answer instead of the length would count it as slowed.
    const std::vector<Cas> cas = {
        {"appel présent", "21.1", [](Simulateur&) {}, 1, 50},
        {"appel absent", "21.0.4", [](Simulateur&) {}, 0, 25},
        {"vrai sans effet", "21.1", [](Simulateur& s) { s.refuser("SetSpeed", Valeur(true)); }, 0, 25},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        sim = simulateur(c.version);
        resolve = sim->scriptapp();
        pm = resolve.GetProjectManager();
        c.preparer(*sim);
        const auto r = lancer();
        EXPECT_EQ(r.ralentis, c.ralentis);
        for (const auto& i : items_lus(timeline(r.timeline))) {
            if (i.fichier == "r50.mov") {
                EXPECT_EQ(i.duree, c.duree);
            }
        }
        // A clip that could not be slowed must be handed to the editor twice: in the list of
        // manual work and in a remark that names it.
        if (c.ralentis == 0) {
            EXPECT_EQ(r.ralentis_a_la_main, std::vector<std::string>{"r50.mov"});
            bool dit = false;
            for (const auto& x : r.remarques) dit |= x.find("r50.mov") != std::string::npos;
            EXPECT_TRUE(dit);
        } else {
            EXPECT_TRUE(r.ralentis_a_la_main.empty());
        }
    }
}

TEST_F(Montage, ABlockedProjectSwitchIsNotTakenForATakenName) {
    ASSERT_TRUE(pm.CreateProject("Propre"));
    ASSERT_TRUE(pm.CreateProject("Bloquant"));
    // While "Bloquant" is open, creating fails and so does loading, except for "Propre". The only
    // way out is to load that project first and create the new one from there.
    auto bloque = [&] { return pm.GetCurrentProject().GetName() == "Bloquant"; };
    for (const char* m : {"CreateProject", "LoadProject"}) {
        // `m` is captured by value because the hook runs after the loop has ended, when a
        // reference to the loop variable would dangle.
        sim->repondre(m, [&, m](const Liste& a) -> std::optional<Valeur> {
            if (!bloque()) return std::nullopt;
            if (std::string(m) == "LoadProject" && !a.empty() && a[0].texte() == "Propre") return std::nullopt;
            return Valeur();  // nothing, as when the open project blocks the switch
        });
    }
    // Clears the log of the two CreateProject calls made above, which would otherwise come before
    // any save and break the order check.
    sim->oublier_appels();
    const auto r = lancer();
    EXPECT_EQ(r.projet, "Mariage Dupont");
    EXPECT_EQ(projet().GetName(), "Mariage Dupont");
    EXPECT_EQ(r.clips, 6);
    // The project left was saved before the switch.
    const auto appels = sim->appels();
    // An absent call gets the position one past the end, so a run that saved nothing fails the
    // comparison.
    auto position = [&](const std::string& a) { return std::find(appels.begin(), appels.end(), a) - appels.begin(); };
    EXPECT_LT(position("ProjectManager.SaveProject"), position("ProjectManager.CreateProject"));
}

TEST_F(Montage, AProjectThatCanNeitherBeCreatedNorLoadedSaysSo) {
    sim->refuser("CreateProject");
    sim->refuser("LoadProject");
    // FAIL is reached only if nothing was thrown; an exception of another type is not caught here
    // and fails the test as well.
    try {
        lancer();
        FAIL();
    } catch (const MontageImpossible& e) {
        EXPECT_NE(std::string(e.what()).find("Resolve refuse de créer ou d'ouvrir le projet « Mariage Dupont »"),
                  std::string::npos);
    }
}

TEST_F(Montage, ThePlaybackWarningWeighsEveryPlacedClipOnARerun) {
    const auto r1 = lancer();
    // A first warning is allowed as long as it does not mention 24, so that the 24 found after the
    // second run can only come from the clip added in between.
    EXPECT_FALSE(r1.avertissement.has_value() && r1.avertissement->find("24") != std::string::npos);
    copy_to(vireline::test::generated_media(
                "montage_24.mov", {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=24", "-t", "1", "-c:v", "libx264",
                                   "-preset", "ultrafast", "-pix_fmt", "yuv420p"}),
            racine / "05 - Soirée" / "f24.mov");
    const auto r2 = lancer();
    ASSERT_TRUE(r2.avertissement.has_value());
    EXPECT_NE(r2.avertissement->find("24 i/s"), std::string::npos) << *r2.avertissement;
}

TEST_F(Montage, HostileFoldersGiveAClearMessageOrACorrectTimeline) {
    const fs::path vide = t.path() / "Vide";
    fs::create_directories(vide / "01 - Rien");
    try {
        // The progress callback is left empty, so the assembly must also run for a caller that
        // does not follow it.
        monter(resolve, vide, options_de_test(), {});
        FAIL();
    } catch (const MontageImpossible& e) {
        EXPECT_EQ(std::string(e.what()), "Aucun rush trouvé sous « " + vide.string() + " ».");
    }
    // Never sorted, odd names: assembled as they are, nothing touched on disk.
    const fs::path brut = t.path() / "Carte \"brute\"; 🎉";
    const fs::path c25 = clip_genere(25, "1");
    // The accent is written as a separate combining character after a plain "e", as some systems
    // store it. The literal is split there because the "e" that follows is a hexadecimal digit and
    // would be swallowed by the \x81 escape.
    copy_to(c25, brut /
                     "Soire\xCC\x81"
                     "e; \"x\" 🎉.mov");
    copy_to(c25, brut / "C0002.MP4");
    write_file(brut / "casse.mp4", "");
    // Taken once the folder is complete and before the run, so any difference afterwards comes
    // from the assembly.
    const auto avant = etat_disque(brut);
    const auto r = monter(resolve, brut, options_de_test(), {});
    EXPECT_EQ(r.clips, 2);
    EXPECT_EQ(r.non_importes, std::vector<std::string>{"casse.mp4"});
    EXPECT_EQ(r.timeline, "Carte \"brute\"; 🎉 — montage");
    EXPECT_EQ(etat_disque(brut), avant);
}

TEST_F(Montage, AConferenceInterleavesGetsNoLayersAndItsMixNoMarker) {
    TempDir t2;
    const fs::path conf = t2.path() / "Conf";
    const fs::path c25 = clip_genere(25, "1");
    std::map<std::string, double> dates;
    // Copies a clip and records its date under the path copy_to returns; the date lookup receives
    // a path as text, and the two must be identical for the date to be found.
    auto poser = [&](const std::string& dossier, const std::string& nom, double quand) {
        dates[copy_to(c25, conf / dossier / nom).string()] = quand;
    };
    poser("01 - A", "a1.mov", 10);
    poser("02 - B", "b1.mov", 20);
    poser("12 - Public assis", "p1.mov", 12);
    poser("12 - Public assis", "p2.mov", 22);
    poser("13 - Public debout", "q1.mov", 1);
    OptionsMontage o = options_de_test();
    o.date = [&](const std::string& c) -> std::optional<double> {
        auto it = dates.find(c);
        return it == dates.end() ? std::nullopt : std::optional<double>(it->second);
    };
    const auto r = monter(resolve, conf, o, {});
    // Expected order by date: q1 (1), a1 (10), p1 (12), b1 (20), p2 (22). The two audience folders
    // are spread between A and B, which alone count as passages and carry markers.
    EXPECT_EQ(r.passages, 2);
    EXPECT_EQ(r.calques, "");
    EXPECT_EQ(fichiers(items_lus(timeline_nommee(projet(), r.timeline))),
              (std::vector<std::string>{"q1.mov", "a1.mov", "p1.mov", "b1.mov", "p2.mov"}));
    const auto m = marqueurs_lus(timeline_nommee(projet(), r.timeline));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].nom, "01 - A");
    EXPECT_EQ(m[0].couleur, "Blue");
    EXPECT_EQ(m[1].nom, "02 - B");
    EXPECT_EQ(m[1].couleur, "Green");
}

TEST_F(Montage, LayersOffAndTranscriptionFailingAreReportedHonestly) {
    OptionsMontage o = options_de_test();
    // Layers turned off by choice give an empty text, unlike the "calques non posés" message
    // expected when they are wanted but cannot be laid.
    o.calques = false;
    o.transcrire = true;
    // Stands in for a transcription that throws. The assembly must still return its summary, with
    // zero clips transcribed, no document and a remark, instead of letting the exception end the
    // run.
    o.transcription = [](const Timeline&, const std::vector<SectionPlacee>&, const Progression&) -> Transcription {
        throw std::runtime_error("Le modèle « medium » est absent");
    };
    const auto r = lancer(o);
    EXPECT_EQ(r.calques, "");
    EXPECT_EQ(r.transcrits, 0);
    EXPECT_EQ(r.document, "");
    bool dit = false;
    for (const auto& x : r.remarques) dit |= x.find("Transcription non faite") != std::string::npos;
    EXPECT_TRUE(dit);
}

}  // namespace
}  // namespace vireline::ostravel::montage::test
