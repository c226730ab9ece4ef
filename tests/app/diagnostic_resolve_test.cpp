// `vireline --diagnostic resolve` and the page's `resolve_connecte` from the shell, against the
// simulated Resolve kept in a file at the builds editors run: the lines are the check's record,
// and nothing in the user's project changes.
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ostravel/resolve/compatibilite.h"
#include "ostravel/resolve/simulateur.h"
#include "support/lancer_vireline.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::app {
namespace {

namespace fs = std::filesystem;
namespace resolve = ostravel::resolve;
using nlohmann::json;

// The editor's project: one picture and sound clip on the open timeline, kept in `etat`.
void projet_ouvert(const fs::path& etat, const fs::path& clip) {
    resolve::Simulateur sim;
    ASSERT_TRUE(sim.garder_dans(etat) == false);
    resolve::ProjectManager pm = sim.scriptapp().GetProjectManager();
    resolve::Project projet = pm.CreateProject("Client");
    resolve::MediaPool pool = projet.GetMediaPool();
    resolve::MediaPoolItem item = pool.ImportMedia({clip.string()}).at(0);
    resolve::Timeline t = pool.CreateEmptyTimeline("Montage");
    projet.SetCurrentTimeline(t);
    pool.AppendToTimeline({resolve::AppendRecord{item, {}, {}, {}, {}, {}}});
    ASSERT_TRUE(pm.SaveProject());
}

std::vector<std::string> lignes(const std::string& texte) {
    std::vector<std::string> out;
    std::stringstream s(texte);
    for (std::string l; std::getline(s, l);)
        if (l.rfind("resolve ", 0) == 0) out.push_back(l);
    return out;
}

TEST(DiagnosticResolve, EachBuildEditorsRunFromTheShell) {
    test::TempDir home, dir;
    const fs::path clip =
        test::generated_media("diag_av.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-f", "lavfi", "-i",
                                              "sine=frequency=440:sample_rate=48000", "-t", "1", "-c:v", "libx264",
                                              "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    const fs::path etat = dir / "resolve.json";
    projet_ouvert(etat, clip);
    const std::string avant = test::read_file(etat);

    struct Cas {
        std::string version;
        std::vector<std::string> attendues;
    };
    const std::vector<Cas> cas = {
        {"18.5.1",
         {"resolve version : 18.5.1.0 (prise en charge)",
          "resolve outil monter : partiel — manque : vitesse des plans ralentis (TimelineItem.SetSpeed)",
          "resolve outil colo : impossible — manque : poser une LUT sur un nœud (TimelineItem.GetNodeGraph "
          "Graph.SetLUT) ; annulation par remise à zéro (TimelineItem.GetNodeGraph Graph.ResetAllGrades)",
          "resolve outil montage_musical : complet"}},
        {"19.1.3",
         {"resolve version : 19.1.3.0 (prise en charge)", "resolve outil colo : complet",
          "resolve outil couper_timeline_ouverte : complet"}},
        {"20.3.2", {"resolve version : 20.3.2.0 (prise en charge)", "resolve outil doser_lut : complet"}},
        {"21.0.4",
         {"resolve version : 21.0.4.0 (prise en charge)",
          "resolve outil monter : partiel — manque : vitesse des plans ralentis (TimelineItem.SetSpeed)"}},
        {"21.1", {"resolve version : 21.1.0.0 (prise en charge)", "resolve outil monter : complet"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.version);
        const auto r = test::lancer_vireline(
            {"--diagnostic", "resolve"}, home.path(),
            {{"VIRELINE_RESOLVE", "simulateur:" + etat.string()}, {"VIRELINE_RESOLVE_VERSION", c.version}});
        EXPECT_EQ(r.returncode, 0) << r.stderr_text;
        const auto lu = lignes(r.stdout_text);
        for (const auto& l : c.attendues)
            EXPECT_NE(std::find(lu.begin(), lu.end(), l), lu.end()) << l << "\n" << r.stdout_text;
        // One line per tool, each saying how far it works.
        std::size_t outils = 0;
        for (const auto& l : lu) outils += l.rfind("resolve outil ", 0) == 0;
        EXPECT_EQ(outils, resolve::outils_resolve().size());
        EXPECT_EQ(test::read_file(etat), avant) << "la vérification ne change rien";
    }

    // The page's operation answers the same record.
    const auto r = test::lancer_vireline(
        {"--outil", "resolve_connecte"}, home.path(),
        {{"VIRELINE_RESOLVE", "simulateur:" + etat.string()}, {"VIRELINE_RESOLVE_VERSION", "18.5.1"}});
    ASSERT_EQ(r.returncode, 0) << r.stderr_text;
    const json j = json::parse(r.stdout_text);
    EXPECT_TRUE(j["trouve"].get<bool>());
    EXPECT_EQ(j["version"], "18.5.1.0");
    EXPECT_EQ(j["outils"].size(), resolve::outils_resolve().size());
    EXPECT_EQ(j["outils"][0]["nom"], "monter");
    EXPECT_EQ(j["outils"][0]["etat"], "partiel");

    // With --essai: a scratch project made, tried and deleted; the editor's project open again.
    const auto essai = test::lancer_vireline(
        {"--diagnostic", "resolve", "--essai"}, home.path(),
        {{"VIRELINE_RESOLVE", "simulateur:" + etat.string()}, {"VIRELINE_RESOLVE_VERSION", "21.0.4"}});
    EXPECT_EQ(essai.returncode, 0) << essai.stderr_text;
    for (const std::string l : {"resolve essai : projet « Vireline — essai » créé", "resolve essai : timeline créée",
                                "resolve essai : piste vidéo ajoutée", "resolve essai : projet « Client » rouvert",
                                "resolve essai : projet d'essai supprimé"})
        EXPECT_NE(essai.stdout_text.find(l + "\n"), std::string::npos) << l << "\n" << essai.stdout_text;
    const json apres = json::parse(test::read_file(etat));
    const json avant_j = json::parse(avant);
    EXPECT_EQ(apres["projets"], avant_j["projets"]);
    EXPECT_EQ(apres["projet_courant"], avant_j["projet_courant"]);

    // Below the oldest build supported: named, and the exit status says so.
    const auto vieux = test::lancer_vireline(
        {"--diagnostic", "resolve"}, home.path(),
        {{"VIRELINE_RESOLVE", "simulateur:" + etat.string()}, {"VIRELINE_RESOLVE_VERSION", "18.1.4"}});
    EXPECT_EQ(vieux.returncode, 1);
    EXPECT_NE(vieux.stdout_text.find("resolve version : 18.1.4.0 (non prise en charge)"), std::string::npos);
}

}  // namespace
}  // namespace vireline::app
