// The sound of timeline items in the simulator, build by build: no measured build lets a
// script read or write a clip's level; the level exists all the same, set by the normaliser of
// the builds that offer it; a build that opens the level to scripts is an option, as the facts
// leave it unknown.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/nombres.h"
#include "ostravel/fondation/sonie.h"
#include "ostravel/resolve/simulateur.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::resolve {
namespace {

namespace fs = std::filesystem;

fs::path bruit(double amplitude, double secondes) {
    return test::generated_media(
        "son_simule_" + fondation::decimales(amplitude, 3) + "_" + fondation::decimales(secondes, 0) + ".wav",
        {"-f", "lavfi", "-i",
         "anoisesrc=c=pink:r=48000:seed=5:a=" + fondation::decimales(amplitude, 3) +
             ":d=" + fondation::decimales(secondes, 3),
         "-ac", "2", "-c:a", "pcm_s16le"});
}

struct Banc {
    Banc(const std::string& version, bool par_script) : sim(options(version, par_script)) {
        sim.garder_dans(dir / "etat.json");
        Simulateur::Scenario sc;
        sc.fichiers = {bruit(0.1, 8)};
        sc.plans = {{0, 0, 100, std::nullopt, 2, 1}};  // fichier, in, out, record, sound only, A1
        t = sim.installer(sc);
        // The second on a track of its own, so that one can be locked.
        MediaPool pool = sim.scriptapp().GetProjectManager().GetCurrentProject().GetMediaPool();
        const MediaPoolItem deux = pool.ImportMedia({bruit(0.3, 8).string()}).at(0);
        if (!t.AddTrack("audio", std::string("stereo")) ||
            pool.AppendToTimeline({{deux, 0, 100, 2, 2, t.GetStartFrame()}}).size() != 1)
            throw std::runtime_error("second son non placé");
        a = t.GetItemListInTrack("audio", 1).at(0);
        b = t.GetItemListInTrack("audio", 2).at(0);
    }
    static Simulateur::Options options(const std::string& version, bool par_script) {
        Simulateur::Options o;
        o.version = version;
        o.gain_audio_par_script = par_script;
        return o;
    }
    // The level Resolve holds, from the state file.
    double niveau(const TimelineItem& item) const {
        std::ifstream in(dir / "etat.json");
        const auto j = nlohmann::json::parse(in);
        for (const auto& p : j["projets"])
            for (const auto& tl : p["timelines"])
                for (const auto& piste : tl["pistes"]["audio"])
                    for (const auto& plan : piste["plans"])
                        if (plan["uid"] == item.GetUniqueId())
                            return plan.contains("son") ? plan["son"].value("AudioVolume", 0.0) : 0.0;
        throw std::runtime_error("plan absent");
    }
    Dict reglages(double cible, const Valeur& mode) const {
        Dict d;
        d[Cle("normalizationMode")] = "ITU-R BS.1770-4";
        d[Cle("targetLoudness")] = cible;
        d[Cle("setLevelMode")] = mode;
        return d;
    }
    test::TempDir dir;
    Simulateur sim;
    Timeline t;
    TimelineItem a, b;
};

TEST(SonSimule, NoMeasuredBuildLetsAScriptReachAClipsLevel) {
    for (const char* version : {"19.1.3", "20.3.2", "21.0.0", "21.0.4", "21.1"}) {
        SCOPED_TRACE(version);
        Banc banc(version, false);
        for (const char* cle : {"AudioVolume", "Volume", "Gain", "Level", "AudioDialogueLevelerEnabled"}) {
            EXPECT_FALSE(banc.a.SetProperty(cle, Valeur(-3.0))) << cle;
            EXPECT_FALSE(banc.a.SetProperty(cle, Valeur(true))) << cle;
            EXPECT_TRUE(banc.a.GetProperty(cle).est_rien()) << cle;
        }
        EXPECT_TRUE(banc.a.GetProperty().empty());
        EXPECT_EQ(banc.t.offre("NormalizeAudioLevel"), std::string(version) == "21.1");
    }
}

// The normaliser measures each item's own span and sets its level, readable or not; each
// item to the target (independent) or the batch by one gain (relative); nothing on a locked
// track; the peak modes are not played.
TEST(SonSimule, TheNormaliserSetsTheLevelsItMeasures) {
    for (bool par_script : {false, true}) {
        SCOPED_TRACE(par_script ? "lisible" : "illisible");
        Banc banc("21.1", par_script);
        const Resolve r = banc.sim.scriptapp();
        const double la = *fondation::mesurer_sonie(bruit(0.1, 8), 0, 4);
        const double lb = *fondation::mesurer_sonie(bruit(0.3, 8), 0, 4);
        ASSERT_TRUE(banc.t.NormalizeAudioLevel({banc.a, banc.b},
                                               banc.reglages(-20.0, r.NORMALIZE_AUDIO_SET_LEVEL_INDEPENDENT())));
        EXPECT_NEAR(banc.niveau(banc.a), -20.0 - la, 0.01);
        EXPECT_NEAR(banc.niveau(banc.b), -20.0 - lb, 0.01);
        if (par_script) EXPECT_NEAR(*banc.a.GetProperty("AudioVolume").nombre(), -20.0 - la, 0.01);
        else EXPECT_TRUE(banc.a.GetProperty("AudioVolume").est_rien());

        ASSERT_TRUE(
            banc.t.NormalizeAudioLevel({banc.a, banc.b}, banc.reglages(-30.0, r.NORMALIZE_AUDIO_SET_LEVEL_RELATIVE())));
        EXPECT_NEAR(banc.niveau(banc.a), banc.niveau(banc.b), 1e-9);
        EXPECT_NEAR(*fondation::sonie_ensemble({{la + banc.niveau(banc.a), 4}, {lb + banc.niveau(banc.b), 4}}), -30.0,
                    0.02);

        ASSERT_TRUE(banc.t.SetTrackLock("audio", 1, true));
        const double avant = banc.niveau(banc.a);
        EXPECT_TRUE(banc.t.NormalizeAudioLevel({banc.a, banc.b},
                                               banc.reglages(-10.0, r.NORMALIZE_AUDIO_SET_LEVEL_INDEPENDENT())));
        EXPECT_EQ(banc.niveau(banc.a), avant);
        EXPECT_NEAR(banc.niveau(banc.b), -10.0 - lb, 0.01);
        Dict crete = banc.reglages(-1.0, r.NORMALIZE_AUDIO_SET_LEVEL_INDEPENDENT());
        crete[Cle("normalizationMode")] = "Sample Peak Program";
        EXPECT_FALSE(banc.t.NormalizeAudioLevel({banc.b}, crete));
    }
}

// The build that opens the level to scripts: "AudioVolume" and the Dialogue Leveler keys read
// and write, a locked track refuses, other audio keys stay refused, the state file keeps them.
TEST(SonSimule, ABuildWithScriptableLevelsReadsAndWritesThem) {
    Banc banc("21.0.4", true);
    EXPECT_EQ(banc.a.GetProperty("AudioVolume"), Valeur(0.0));
    EXPECT_TRUE(banc.a.SetProperty("AudioVolume", Valeur(-4.5)));
    EXPECT_EQ(banc.a.GetProperty("AudioVolume"), Valeur(-4.5));
    EXPECT_FALSE(banc.a.SetProperty("AudioVolume", Valeur("fort")));
    EXPECT_FALSE(banc.a.SetProperty("Volume", Valeur(-4.5)));
    EXPECT_TRUE(banc.a.SetProperty("AudioDialogueLevelerEnabled", Valeur(true)));
    EXPECT_EQ(banc.a.GetProperty("AudioDialogueLevelerEnabled"), Valeur(true));
    EXPECT_EQ(banc.a.GetProperty().size(), 5u);
    ASSERT_TRUE(banc.t.SetTrackLock("audio", 2, true));
    EXPECT_FALSE(banc.b.SetProperty("AudioVolume", Valeur(3.0)));
    EXPECT_EQ(banc.niveau(banc.a), -4.5);
    EXPECT_EQ(banc.niveau(banc.b), 0.0);
    // Another simulator reading the same file finds them.
    Simulateur autre(Banc::options("21.0.4", true));
    autre.garder_dans(banc.dir / "etat.json");
    auto t = autre.scriptapp().GetProjectManager().GetCurrentProject().GetCurrentTimeline();
    EXPECT_EQ(t.GetItemListInTrack("audio", 1).at(0).GetProperty("AudioVolume"), Valeur(-4.5));
}

TEST(SonSimule, TheEnvironmentChoosesTheBuildWithScriptableLevels) {
    fondation::Environnement env;
    std::map<std::string, std::string> vars = {{VARIABLE_GAIN_AUDIO, "1"}, {VARIABLE_VERSION, "21.1"}};
    env.variable = [&](const std::string& n) -> std::optional<std::string> {
        auto it = vars.find(n);
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_TRUE(Simulateur::Options::depuis(env).gain_audio_par_script);
    vars[VARIABLE_GAIN_AUDIO] = "0";
    EXPECT_FALSE(Simulateur::Options::depuis(env).gain_audio_par_script);
    vars.erase(VARIABLE_GAIN_AUDIO);
    EXPECT_FALSE(Simulateur::Options::depuis(env).gain_audio_par_script);
}

}  // namespace
}  // namespace vireline::ostravel::resolve
