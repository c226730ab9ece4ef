// End to end from the shell: `vireline --outil colo` on a simulated Resolve kept in a state
// file, the file read back after each command.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "colo_fixture.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/resolve/simulateur.h"

namespace vireline::ostravel::couleur::test {
namespace {

using nlohmann::json;

struct Outil {
    fs::path home, xdg, etat, scenario, maitre;

    fondation::RunResult operator()(const std::vector<std::string>& args) const {
        std::vector<std::string> command{vireline::test::vireline_exe().string(), "--outil"};
        command.insert(command.end(), args.begin(), args.end());
        fondation::RunOptions o;
        o.extra_env = {{"HOME", home.string()},
                       {"XDG_DATA_HOME", xdg.string()},
                       {"VIRELINE_RESOLVE", "simulateur:" + etat.string()},
                       {"VIRELINE_RESOLVE_SCENARIO", scenario.string()},
                       {"VIRELINE_RESOLVE_LUT_DIR", maitre.string()}};
        o.timeout = std::chrono::seconds(120);
        return fondation::run(command, o);
    }
};

// The items of every timeline, without what the colour passes own (node grades, flags).
json sans_ce_que_nous_posons(json etat) {
    for (auto& projet : etat["projets"])
        for (auto& t : projet["timelines"])
            for (auto& [type, pistes] : t["pistes"].items())
                for (auto& piste : pistes)
                    for (auto& plan : piste["plans"]) {
                        plan.erase("noeuds");
                        plan.erase("drapeaux");
                    }
    for (auto& projet : etat["projets"]) projet.erase("modifie");
    etat.erase("compteur");  // the simulator's id counter, which each project export advances
    return etat;
}

json lire(const fs::path& p) { return json::parse(vireline::test::read_file(p)); }

// The JSON of the item named `nom` in the state file.
json plan(const json& etat, const std::string& nom) {
    for (const auto& projet : etat["projets"])
        for (const auto& t : projet["timelines"])
            for (const auto& [type, pistes] : t["pistes"].items())
                for (const auto& piste : pistes)
                    for (const auto& p : piste["plans"])
                        if (p.value("nom", "") == nom) return p;
    return nullptr;
}

TEST(OutilColo, LogThen709ThenUndoOnAStateFileChangeOnlyWhatWeOwn) {
    vireline::test::TempDir t("vireline_outil_colo_");
    const fs::path rushs = t / "rushs";
    std::vector<fs::path> fichiers{
        vireline::test::copy_to(clip_video("colo_teinte.mov"), rushs / "teinte.mov"),
        vireline::test::copy_to(clip_log("colo_vlog.mov", "<CaptureGamma>V-Log</CaptureGamma>"), rushs / "vlog.mov"),
        vireline::test::copy_to(clip_video("colo_teinte.mov"), rushs / "main.mov"),
        vireline::test::copy_to(clip_video("colo_tc.mov", {"-timecode", "10:00:00:00"}), rushs / "tc.mov"),
    };
    json scenario{{"projet", "Mariage"}, {"timeline", "Montage"}, {"cadence", 25}, {"fichiers", json::array()}};
    for (const auto& f : fichiers) scenario["fichiers"].push_back(f.string());
    Outil outil{t / "home", t / "xdg", t / "etat" / "resolve.json", t / "scenario.json", t / "LUT"};
    vireline::test::write_file(outil.scenario, scenario.dump());
    ASSERT_EQ(outil({"version"}).returncode, 0);

    // The editor grades one shot by hand in "Resolve".
    {
        resolve::Simulateur::Options o;
        o.dossier_lut_maitre = outil.maitre;
        resolve::Simulateur sim(o);
        ASSERT_TRUE(sim.garder_dans(outil.etat));
        auto tl = sim.scriptapp().GetProjectManager().GetCurrentProject().GetCurrentTimeline();
        for (const auto& i : tl.GetItemListInTrack("video", 1))
            if (i.GetName() == "main.mov") {
                resolve::Dict cdl;
                cdl[std::string("NodeIndex")] = std::string("1");
                cdl[std::string("Slope")] = std::string("1.2 1 1");
                ASSERT_TRUE(i.SetCDL(cdl));
            }
    }
    const json avant = lire(outil.etat);

    const auto log = outil({"colo", "passe=log"});
    ASSERT_EQ(log.returncode, 0) << log.stdout_text << log.stderr_text;
    const json rl = json::parse(log.stdout_text);
    EXPECT_EQ(rl["ok"], true);
    EXPECT_EQ(rl["convertis"], 1);
    EXPECT_NE(log.stderr_text.find("0/4 — teinte.mov"), std::string::npos) << log.stderr_text;

    const auto v = outil({"colo", "passe=709"});
    ASSERT_EQ(v.returncode, 0) << v.stdout_text << v.stderr_text;
    const json rv = json::parse(v.stdout_text);
    EXPECT_EQ(rv["corriges"], 2);
    EXPECT_EQ(rv["deja"], 2);  // the hand-graded shot and the converted one

    // Read back: our grades are on our items, the editor's is as he left it, and nothing else
    // of the state moved.
    const json apres = lire(outil.etat);
    EXPECT_EQ(sans_ce_que_nous_posons(apres), sans_ce_que_nous_posons(avant));
    EXPECT_EQ(plan(apres, "main.mov"), plan(avant, "main.mov"));
    EXPECT_EQ(plan(apres, "vlog.mov")["noeuds"][0]["lut"], "Vireline/Vireline vlog.cube");
    EXPECT_NE(plan(apres, "teinte.mov"), plan(avant, "teinte.mov"));
    EXPECT_NE(plan(apres, "tc.mov"), plan(avant, "tc.mov"));

    const auto undo = outil({"colo", "annuler=true"});
    ASSERT_EQ(undo.returncode, 0) << undo.stdout_text << undo.stderr_text;
    EXPECT_EQ(json::parse(undo.stdout_text)["remis"], 3);
    // Exactly what was there before, item by item.
    const json fin = lire(outil.etat);
    for (const char* nom : {"teinte.mov", "vlog.mov", "main.mov", "tc.mov"})
        EXPECT_EQ(plan(fin, nom), plan(avant, nom)) << nom;
    EXPECT_EQ(sans_ce_que_nous_posons(fin), sans_ce_que_nous_posons(avant));

    // A colour-managed project: a French refusal, exit 1, nothing changed.
    {
        resolve::Simulateur sim;
        ASSERT_TRUE(sim.garder_dans(outil.etat));
        ASSERT_TRUE(sim.scriptapp().GetProjectManager().GetCurrentProject().SetSetting("colorScienceMode",
                                                                                       "davinciYRGBColorManagedv2"));
    }
    const std::string gere = vireline::test::read_file(outil.etat);
    const auto refus = outil({"colo", "passe=709"});
    EXPECT_EQ(refus.returncode, 1);
    EXPECT_EQ(json::parse(refus.stdout_text)["message"],
              "Le projet est en gestion couleur (Color Managed) : passe-le en DaVinci YRGB, sinon la correction ne "
              "vaut rien.");
    EXPECT_EQ(vireline::test::read_file(outil.etat), gere);
    // Undoing stays possible there (nothing left to undo here).
    const auto encore = outil({"colo", "annuler=true"});
    EXPECT_EQ(encore.returncode, 0) << encore.stdout_text;
    EXPECT_EQ(json::parse(encore.stdout_text)["remis"], 0);
}

}  // namespace
}  // namespace vireline::ostravel::couleur::test
