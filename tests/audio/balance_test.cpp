// The loudness balance against the simulated Resolve, build by build: the roles, the way each
// build allows (its normaliser, our measurement with the gain set by property, or the gains
// listed for the editor), and the faults it must not have.

#include <gtest/gtest.h>

#include <map>

#include "banc.h"
#include "ostravel/audio/balance.h"
#include "ostravel/audio/gains_sauves.h"
#include "ostravel/audio/roles.h"
#include "ostravel/fondation/sonie.h"
#include "signaux.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::audio {
namespace {

namespace fs = std::filesystem;
using namespace resolve;
using nlohmann::json;
using test::Banc;

// A meter of our choosing: a loudness per file, and the spans it was asked.
struct MesureurFixe {
    std::map<std::string, double> lufs;
    std::shared_ptr<std::vector<std::tuple<std::string, double, double>>> demandes =
        std::make_shared<std::vector<std::tuple<std::string, double, double>>>();
    Mesureur operator()() const {
        auto l = lufs;
        auto d = demandes;
        return [l, d](const fs::path& f, double ss, double duree) -> std::optional<double> {
            d->emplace_back(f.filename().string(), ss, duree);
            auto it = l.find(f.filename().string());
            if (it == l.end()) return std::nullopt;
            return it->second;
        };
    }
};

OptionsBalance options_de(const Banc& banc, Mesureur m = {}) { return {banc.dossier_gains(), std::move(m)}; }

std::string uid(const TimelineItem& i) { return i.GetUniqueId(); }

// --- every build ---------------------------------------------------------------------------

struct Build {
    const char* version;
    bool gain_par_script;
    const char* voie;
};

class BalanceParVersion : public ::testing::TestWithParam<Build> {};

// The roles of the table on one timeline, balanced on each build: where a gain can be set, the
// gains read back from the state file bring each clip within 1 LU of its role's target by our
// own measurement; where none can, Resolve is left as it was and every gain is listed.
TEST_P(BalanceParVersion, RolesAndTheWayEachBuildAllows) {
    const Build& b = GetParam();
    const fs::path ambiance = test::clip_camera("balance_ambiance", 0.05, 6.0);
    const fs::path discours = test::clip_camera("balance_discours", 0.3, 6.0);
    const fs::path micro = test::bruit_rose("balance_micro_mono", 0.2, 6.0, 1);
    const fs::path musique = test::bruit_rose("balance_musique_70s", 0.5, 70.0, 2);
    const fs::path effet = test::bruit_rose("balance_effet_fort_4s", 0.3, 4.0, 2);
    // Our own reading of each clip's span: the figure every build is checked against.
    std::map<std::string, double> lu;
    for (const auto& [f, ss, duree] :
         {std::tuple{ambiance, 0.0, 6.0}, std::tuple{discours, 0.0, 6.0}, std::tuple{micro, 0.0, 6.0},
          std::tuple{musique, 10.0, 20.0}, std::tuple{effet, 0.0, 3.96}})
        lu[f.string()] = *fondation::mesurer_sonie(f, ss, duree);
    {
        SCOPED_TRACE(std::string(b.version) + (b.gain_par_script ? " gain par script" : ""));
        Banc banc(b.version, b.gain_par_script);
        const auto [v_amb, a_amb] = banc.camera(ambiance, 1, 0);
        const auto [v_disc, a_disc] = banc.camera(discours, 1, 6);
        ASSERT_TRUE(v_disc.SetClipColor("Violet"));
        banc.nommer_piste(2, "Micro HF");
        const TimelineItem a_micro = banc.son(micro, 2, 0);
        banc.nommer_piste(3, "A2");
        const TimelineItem a_mus = banc.son(musique, 3, 0, 250, 750);  // 20 s of 70
        const TimelineItem a_eff = banc.son(effet, 4, 3);
        ASSERT_TRUE(banc.timeline.SetTrackLock("audio", 4, true));

        std::vector<std::string> progres;
        const json r = equilibrer(banc.resolve, options_de(banc), [&](int n, int total, const std::string& t) {
            progres.push_back(std::to_string(n) + "/" + std::to_string(total) + " " + t);
        });
        EXPECT_EQ(r["voie"], b.voie);
        EXPECT_EQ(r["voix"], 2);
        EXPECT_EQ(r["musique"], 1);
        EXPECT_EQ(r["bruitage"], 1);
        EXPECT_EQ(r["ambiance"], 1);
        EXPECT_TRUE(banc.timeline.GetIsTrackLocked("audio", 4));  // locked again
        EXPECT_FALSE(banc.timeline.GetIsTrackLocked("audio", 1));
        ASSERT_TRUE(fs::exists(r["gains"].get<std::string>()));

        struct Attendu {
            TimelineItem item;
            fs::path fichier;
            double ss, duree;
            const char* role;
        } attendus[] = {{a_amb, ambiance, 0, 6, AMBIANCE},
                        {a_disc, discours, 0, 6, VOIX},
                        {a_micro, micro, 0, 6, VOIX},
                        {a_mus, musique, 10, 20, MUSIQUE},
                        {a_eff, effet, 0, 4, BRUITAGE}};
        if (std::string(b.voie) == "a_la_main") {
            // Nothing pretended: Resolve unchanged, every gain listed with its reason and written.
            ASSERT_EQ(r["a_la_main"].size(), 5u);
            EXPECT_EQ(r["regles"], 0);
            EXPECT_EQ(r["leveler"], 0);
            for (const auto& a : attendus) {
                EXPECT_EQ(banc.gain_vrai(uid(a.item)), 0.0);
                const double mesure = lu.at(a.fichier.string());
                bool trouve = false;
                for (const auto& l : r["a_la_main"])
                    if (l["uid"] == uid(a.item)) {
                        trouve = true;
                        EXPECT_EQ(l["role"], a.role);
                        EXPECT_NEAR(mesure + l["gain"].get<double>(), *cible(a.role), 0.15);
                        EXPECT_FALSE(l["raison"].get<std::string>().empty());
                    }
                EXPECT_TRUE(trouve) << a.role;
            }
            const fs::path csv = r["fichier_a_la_main"].get<std::string>();
            EXPECT_EQ(csv.parent_path(), banc.dossier_gains());
            const std::string texte = test::read_file(csv);
            EXPECT_EQ(texte.rfind("Piste;Clip;Rôle;Gain (dB);Raison\n", 0), 0u);
            EXPECT_EQ(std::count(texte.begin(), texte.end(), '\n'), 6);
            EXPECT_FALSE(r["remarques"].empty());
        } else {
            EXPECT_TRUE(r["a_la_main"].empty()) << r.dump();
            EXPECT_EQ(r["leveler"], 2);
            EXPECT_TRUE(banc.leveler_vrai(uid(a_micro)));
            EXPECT_FALSE(banc.leveler_vrai(uid(a_amb)));
            for (const auto& a : attendus) {
                SCOPED_TRACE(a.role);
                const double gain = banc.gain_vrai(uid(a.item));
                EXPECT_NE(gain, 0.0);
                EXPECT_NEAR(lu.at(a.fichier.string()) + gain, *cible(a.role), 1.0);
            }
            if (std::string(b.voie) == "normaliseur") {
                ASSERT_EQ(progres.size(), 4u);
                EXPECT_EQ(progres[0], "1/4 voix → -15 LUFS");
                EXPECT_EQ(progres[3], "4/4 ambiance → -30 LUFS");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, BalanceParVersion,
                         ::testing::Values(Build{"19.1.3", false, "a_la_main"}, Build{"20.3.2", false, "a_la_main"},
                                           Build{"21.0.0", false, "a_la_main"}, Build{"21.0.4", false, "a_la_main"},
                                           Build{"21.1", false, "a_la_main"}, Build{"21.1", true, "normaliseur"},
                                           Build{"21.0.4", true, "mesure"}),
                         [](const ::testing::TestParamInfo<Build>& i) {
                             std::string n =
                                 std::string("v") + i.param.version + (i.param.gain_par_script ? "_gain" : "");
                             for (char& c : n)
                                 if (c == '.') c = '_';
                             return n;
                         });

// --- where a sound sits in its file ---------------------------------------------------------

// A 50 fps camera clip stamped 10:00:00:00 in a 25 fps timeline, and a WAV (counted in the
// rate of its import) in the same timeline: each is measured on its own span of its file.
TEST(Balance, EachClipIsMeasuredOnItsOwnSpanOfItsFile) {
    const fs::path camera = test::generated_media(
        "balance_50i_tc10.mov", {"-f",      "lavfi",     "-i",        "testsrc2=size=160x120:rate=50",
                                 "-f",      "lavfi",     "-i",        "anoisesrc=c=pink:r=48000:a=0.1",
                                 "-t",      "6",         "-c:v",      "libx264",
                                 "-preset", "ultrafast", "-pix_fmt",  "yuv420p",
                                 "-c:a",    "pcm_s16le", "-timecode", "10:00:00:00"});
    const fs::path wav = test::bruit_rose("balance_effet_4s", 0.1, 4.0, 2);
    Banc banc("21.0.4", true);
    const auto cam = banc.camera(camera, 1, 0, 100, 200);  // 2.0 s to 4.0 s at 50 fps
    const TimelineItem son = banc.son(wav, 2, 1, 25, 75);  // 1.0 s to 3.0 s at 25 fps
    MesureurFixe m;
    m.lufs = {{camera.filename().string(), -40.0}, {wav.filename().string(), -40.0}};
    equilibrer(banc.resolve, options_de(banc, m()));
    ASSERT_EQ(m.demandes->size(), 2u);
    for (const auto& [f, ss, duree] : *m.demandes) {
        SCOPED_TRACE(f);
        EXPECT_NEAR(ss, f == camera.filename().string() ? 2.0 : 1.0, 1e-6);
        EXPECT_NEAR(duree, 2.0, 1e-6);
    }
    (void)cam;
    (void)son;
}

// A clip whose media has no file on disk (a compound clip) is surveyed and never measured.
TEST(Balance, AClipWithoutAFileIsNeverMeasured) {
    const fs::path wav = test::bruit_rose("balance_effet_4s", 0.1, 4.0, 2);
    Banc banc("21.0.4", true);
    const TimelineItem son = banc.son(wav, 1, 0);
    const MediaPoolItem compose = banc.sim().ajouter_clip_genere("Composé cocktail", 25, 100, "Compound", true);
    const auto places = banc.resolve.GetProjectManager().GetCurrentProject().GetMediaPool().AppendToTimeline(
        {{compose, 0, 50, 2, 1, banc.timeline.GetStartFrame() + 200}});
    ASSERT_EQ(places.size(), 1u);
    ASSERT_TRUE(places[0]);
    MesureurFixe m;
    m.lufs = {{wav.filename().string(), -40.0}};
    const json r = equilibrer(banc.resolve, options_de(banc, m()));
    EXPECT_EQ(r["bruitage"], 2);
    ASSERT_EQ(m.demandes->size(), 1u);
    EXPECT_EQ(std::get<0>(m.demandes->front()), wav.filename().string());
    EXPECT_EQ(r["non_mesures"], json::array({"Composé cocktail"}));
    EXPECT_EQ(banc.gain_vrai(uid(son)), 12.0);  // -22 - (-40), held at the limit
    EXPECT_EQ(banc.gain_vrai(uid(places[0])), 0.0);
}

// --- limits --------------------------------------------------------------------------------

// Only the gains we set are held within +12 / -20 dB: a clip the editor set lower and that
// already sounds right is left as it is.
TEST(Balance, LimitsApplyToTheGainsWeSetNotToClipsLeftAlone) {
    const fs::path a = test::clip_camera("balance_limite_a", 0.05, 3.0);
    const fs::path b = test::clip_camera("balance_limite_b", 0.06, 3.0);
    Banc banc("21.0.4", true);
    const TimelineItem rush = banc.camera(a, 1, 0).second;
    const TimelineItem regle = banc.camera(b, 1, 3).second;
    ASSERT_TRUE(regle.SetProperty(CLE_GAIN, Valeur(-30.0)));  // the editor's own gain
    MesureurFixe m;
    m.lufs = {{a.filename().string(), -48.0}, {b.filename().string(), -0.5}};
    const json r = equilibrer(banc.resolve, options_de(banc, m()));
    EXPECT_EQ(banc.gain_vrai(uid(rush)), 12.0);    // wanted +18
    EXPECT_EQ(banc.gain_vrai(uid(regle)), -30.0);  // -0.5 - 30 is within 1 LU of -30
    EXPECT_EQ(r["brides"], 1);
    EXPECT_EQ(r["regles"], 1);
}

// A write Resolve answers True to but does not keep is no success, and is not tried again.
TEST(Balance, OnlyAGainReadBackCountsAndARefusedWriteIsTriedOnce) {
    const fs::path a = test::clip_camera("balance_limite_a", 0.05, 3.0);
    const fs::path b = test::clip_camera("balance_limite_b", 0.06, 3.0);
    Banc banc("21.0.4", true);
    banc.camera(a, 1, 0);
    banc.camera(b, 1, 3);
    banc.sim().refuser_si(
        "TimelineItem.SetProperty", [](const Liste& args) { return args[0].texte() == CLE_GAIN; }, Valeur(true));
    banc.sim().oublier_appels();
    MesureurFixe m;
    m.lufs = {{a.filename().string(), -40.0}, {b.filename().string(), -41.0}};
    const json r = equilibrer(banc.resolve, options_de(banc, m()));
    EXPECT_EQ(r["regles"], 0);
    ASSERT_EQ(r["a_la_main"].size(), 2u);
    EXPECT_EQ(r["a_la_main"][0]["gain"], 10.0);
    EXPECT_EQ(r["a_la_main"][1]["gain"], 11.0);
    EXPECT_EQ(r["a_la_main"][1]["raison"], "Resolve accepte le gain mais ne le garde pas");
    const auto appels = banc.sim().appels();
    EXPECT_EQ(std::count(appels.begin(), appels.end(), "TimelineItem.SetProperty"), 1);
}

// --- saved gains ---------------------------------------------------------------------------

// Saved by the timeline's unique id: a renamed timeline keeps its undo, and two timelines
// whose project and timeline names read alike keep one each.
TEST(Balance, SavedGainsFollowTheTimelineNotItsName) {
    const fs::path a = test::clip_camera("balance_limite_a", 0.05, 3.0);
    MesureurFixe m;
    m.lufs = {{a.filename().string(), -40.0}};
    Banc banc("21.0.4", true, "Mariage/1", "Montage");
    const TimelineItem premier = banc.camera(a, 1, 0).second;
    const Timeline t1 = banc.timeline;
    equilibrer(banc.resolve, options_de(banc, m()));
    EXPECT_EQ(banc.gain_vrai(uid(premier)), 10.0);

    banc.installer("Mariage_1", "Montage");
    const TimelineItem second = banc.camera(a, 1, 0).second;
    ASSERT_TRUE(second.SetProperty(CLE_GAIN, Valeur(-4.0)));
    equilibrer(banc.resolve, options_de(banc, m()));
    EXPECT_NE(chemin_gains(banc.dossier_gains(), t1.GetUniqueId()),
              chemin_gains(banc.dossier_gains(), banc.timeline.GetUniqueId()));
    ASSERT_TRUE(banc.timeline.SetName("Montage renommé"));
    const json r = annuler(banc.resolve, options_de(banc));
    EXPECT_EQ(r["remis"], 1);
    EXPECT_EQ(r["timeline"], "Montage renommé");
    EXPECT_EQ(banc.gain_vrai(uid(second)), -4.0);
    EXPECT_EQ(banc.gain_vrai(uid(premier)), 10.0);  // the other timeline's balance stands
    EXPECT_TRUE(fs::exists(chemin_gains(banc.dossier_gains(), t1.GetUniqueId())));
    EXPECT_FALSE(fs::exists(chemin_gains(banc.dossier_gains(), banc.timeline.GetUniqueId())));
    EXPECT_THROW(annuler(banc.resolve, options_de(banc)), std::runtime_error);  // nothing left to undo
}

// Resolve failing halfway: the gains from before were on disk first, the locked track is
// locked again, and the undo gives back what had already changed.
TEST(Balance, AFailureHalfwayLeavesLocksAndTheUndoAsTheyWere) {
    const fs::path voix = test::bruit_rose("balance_micro_mono", 0.02, 6.0, 1);
    const fs::path amb = test::clip_camera("balance_ambiance", 0.05, 6.0);
    Banc banc("21.1", true);
    banc.nommer_piste(2, "Voix");
    const TimelineItem v = banc.son(voix, 2, 0);
    const TimelineItem a = banc.camera(amb, 1, 0).second;
    ASSERT_TRUE(v.SetProperty(CLE_GAIN, Valeur(-1.5)));
    ASSERT_TRUE(banc.timeline.SetTrackLock("audio", 2, true));
    ASSERT_TRUE(banc.timeline.SetTrackLock("audio", 1, true));
    int lots = 0;
    banc.sim().repondre("NormalizeAudioLevel", [&](const Liste&) -> std::optional<Valeur> {
        if (++lots == 2) throw ErreurScripting("Fairlight a cessé de répondre");
        return std::nullopt;  // the simulator's own normaliser
    });
    EXPECT_THROW(equilibrer(banc.resolve, options_de(banc)), ErreurScripting);
    EXPECT_TRUE(banc.timeline.GetIsTrackLocked("audio", 1));
    EXPECT_TRUE(banc.timeline.GetIsTrackLocked("audio", 2));
    EXPECT_NE(banc.gain_vrai(uid(v)), -1.5);  // the voice batch ran
    EXPECT_EQ(banc.gain_vrai(uid(a)), 0.0);
    const auto sauves = lire_gains(chemin_gains(banc.dossier_gains(), banc.timeline.GetUniqueId()));
    ASSERT_TRUE(sauves.has_value());
    ASSERT_EQ(sauves->clips.size(), 2u);

    EXPECT_TRUE(sauves->interrompue);

    // The undo knows the balance stopped halfway: the changed gain goes back, locks kept.
    const json r = annuler(banc.resolve, options_de(banc));
    EXPECT_EQ(r["remis"], 1);
    EXPECT_EQ(banc.gain_vrai(uid(v)), -1.5);
    EXPECT_EQ(banc.gain_vrai(uid(a)), 0.0);
    EXPECT_TRUE(banc.timeline.GetIsTrackLocked("audio", 1));
    EXPECT_TRUE(banc.timeline.GetIsTrackLocked("audio", 2));
    EXPECT_FALSE(r["remarques"].empty());
}

// --- undo ----------------------------------------------------------------------------------

// The undo gives back the gains from before, exactly, only to clips still at the gain we set;
// one the editor changed since is reported and kept; a deleted one is counted.
TEST(Balance, UndoGivesBackOnlyTheGainsStillOurs) {
    const fs::path a = test::clip_camera("balance_limite_a", 0.05, 3.0);
    const fs::path b = test::clip_camera("balance_limite_b", 0.06, 3.0);
    const fs::path c = test::clip_camera("balance_ambiance", 0.05, 6.0);
    Banc banc("21.0.4", true);
    const TimelineItem ia = banc.camera(a, 1, 0).second;
    const TimelineItem ib = banc.camera(b, 1, 3).second;
    const TimelineItem ic = banc.camera(c, 1, 6).second;
    ASSERT_TRUE(ia.SetProperty(CLE_GAIN, Valeur(-2.5)));
    MesureurFixe m;
    m.lufs = {{a.filename().string(), -40.0}, {b.filename().string(), -40.0}, {c.filename().string(), -40.0}};
    equilibrer(banc.resolve, options_de(banc, m()));
    ASSERT_EQ(banc.gain_vrai(uid(ia)), 10.0);
    ASSERT_TRUE(ib.SetProperty(CLE_GAIN, Valeur(3.0)));  // the editor, afterwards
    ASSERT_TRUE(banc.timeline.DeleteClips({ic}));
    const json r = annuler(banc.resolve, options_de(banc));
    EXPECT_EQ(r["remis"], 1);
    EXPECT_EQ(r["introuvables"], 1);
    EXPECT_EQ(r["modifies"], json::array({ib.GetName()}));
    EXPECT_EQ(banc.gain_vrai(uid(ia)), -2.5);
    EXPECT_EQ(banc.gain_vrai(uid(ib)), 3.0);
}

// A second balance after gains were edited by hand, then an undo: back to before the first.
TEST(Balance, ASecondBalanceThenAnUndoReturnToBeforeTheFirst) {
    const fs::path a = test::clip_camera("balance_limite_a", 0.05, 3.0);
    Banc banc("21.0.4", true);
    const TimelineItem ia = banc.camera(a, 1, 0).second;
    ASSERT_TRUE(ia.SetProperty(CLE_GAIN, Valeur(-6.0)));
    MesureurFixe m;
    m.lufs = {{a.filename().string(), -40.0}};
    equilibrer(banc.resolve, options_de(banc, m()));
    EXPECT_EQ(banc.gain_vrai(uid(ia)), 10.0);
    ASSERT_TRUE(ia.SetProperty(CLE_GAIN, Valeur(0.0)));  // by hand
    equilibrer(banc.resolve, options_de(banc, m()));
    EXPECT_EQ(banc.gain_vrai(uid(ia)), 10.0);
    const json r = annuler(banc.resolve, options_de(banc));
    EXPECT_EQ(r["remis"], 1);
    EXPECT_EQ(banc.gain_vrai(uid(ia)), -6.0);
}

// --- Resolve's normaliser --------------------------------------------------------------------

// The pieces of one music are normalised together (relative), one batch per name in order;
// the other roles each clip on its own (independent).
TEST(Balance, MusicPiecesOneBatchPerNameInRelativeMode) {
    test::TempDir d;
    const fs::path theme = test::copy_to(test::bruit_rose("balance_musique_70s", 0.5, 70.0, 2), d / "Theme.wav");
    const fs::path intro = test::copy_to(test::bruit_rose("balance_musique_70s", 0.5, 70.0, 2), d / "Intro.wav");
    Banc banc("21.1", true);
    const TimelineItem t1 = banc.son(theme, 1, 0, 0, 250);
    const TimelineItem t2 = banc.son(theme, 1, 20, 500, 750);
    banc.son(intro, 2, 0, 0, 250);
    std::vector<std::pair<std::size_t, Valeur>> lots;
    banc.sim().repondre("NormalizeAudioLevel", [&](const Liste& args) -> std::optional<Valeur> {
        lots.emplace_back(args[0].comme_liste().size(), args[1]["setLevelMode"]);
        return std::nullopt;
    });
    std::vector<std::string> progres;
    equilibrer(banc.resolve, options_de(banc), [&](int, int, const std::string& t) { progres.push_back(t); });
    ASSERT_EQ(lots.size(), 2u);
    EXPECT_EQ(lots[0].first, 1u);  // Intro.wav first
    EXPECT_EQ(lots[1].first, 2u);
    EXPECT_EQ(lots[0].second, banc.resolve.NORMALIZE_AUDIO_SET_LEVEL_RELATIVE());
    EXPECT_EQ(progres, (std::vector<std::string>{"musique → -22 LUFS", "musique → -22 LUFS"}));
    EXPECT_EQ(banc.gain_vrai(uid(t1)), banc.gain_vrai(uid(t2)));  // kept at their relative levels
}

// Clips Resolve's normaliser leaves unchanged are measured and set; one already within 1 LU
// of its target keeps its gain.
TEST(Balance, ClipsTheNormaliserLeftAreCaughtUp) {
    test::TempDir d;
    const fs::path longue = test::copy_to(test::bruit_rose("balance_musique_70s", 0.5, 70.0, 2), d / "Longue.wav");
    const fs::path juste = test::copy_to(test::bruit_rose("balance_musique_70s", 0.5, 70.0, 2), d / "Juste.wav");
    const fs::path voix = test::bruit_rose("balance_micro_mono", 0.02, 6.0, 1);
    Banc banc("21.1", true);
    const TimelineItem l = banc.son(longue, 1, 0, 0, 500);
    const TimelineItem j = banc.son(juste, 2, 0, 0, 500);
    banc.nommer_piste(3, "Voix");
    banc.son(voix, 3, 0);
    banc.sim().repondre("NormalizeAudioLevel", [&](const Liste& args) -> std::optional<Valeur> {
        if (args[1]["targetLoudness"].nombre() == std::optional<double>(-22.0)) return Valeur(true);  // changed nothing
        return std::nullopt;
    });
    MesureurFixe m;
    m.lufs = {{"Longue.wav", -30.0}, {"Juste.wav", -22.5}};
    const json r = equilibrer(banc.resolve, options_de(banc, m()));
    EXPECT_EQ(banc.gain_vrai(uid(l)), 8.0);
    EXPECT_EQ(banc.gain_vrai(uid(j)), 0.0);
    EXPECT_EQ(r["rattrapes"], 1);
    EXPECT_EQ(r["regles"], 2);  // the voice by Resolve, the long music by us
}

}  // namespace
}  // namespace vireline::ostravel::audio
