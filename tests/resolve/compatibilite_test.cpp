// The check of a running Resolve against the simulator at the builds editors run: which tools
// work fully, partly (and what they miss) or not at all, read through dir() on the open
// project's objects.
#include <gtest/gtest.h>

#include <map>

#include "clips_test_support.h"
#include "ostravel/resolve/compatibilite.h"
#include "ostravel/resolve/simulateur.h"

namespace vireline::ostravel::resolve {
namespace {

// A project whose open timeline holds one picture and sound clip, as an editor's would.
struct ResolveOuvert {
    // The simulator is a member so that it lives as long as the test uses it. It is ready before
    // the constructor's body runs, which fills it with the project.
    Simulateur sim;
    explicit ResolveOuvert(const std::string& version) : sim(options(version)) {
        ProjectManager pm = sim.scriptapp().GetProjectManager();
        Project projet = pm.CreateProject("Client");
        MediaPool pool = projet.GetMediaPool();
        // `at(0)` throws if the import returned no clip, which stops the test here instead of
        // letting it check an empty timeline.
        MediaPoolItem clip = pool.ImportMedia({test::clip_timecode("25", "00:00:00:00", 1.0).string()}).at(0);
        Timeline t = pool.CreateEmptyTimeline("Montage");
        // The timeline is made current before the append, because `AppendToTimeline` is given no
        // timeline and works on the current one.
        projet.SetCurrentTimeline(t);
        pool.AppendToTimeline({AppendRecord{clip, {}, {}, {}, {}, {}}});
    }
    // Static, since it is called in the initialiser list, before the object is complete.
    static Simulateur::Options options(const std::string& version) {
        Simulateur::Options o;
        o.version = version;
        return o;
    }
};

// One-letter names keep the table below readable as columns.
const char P = 'P', C = 'C', I = 'I';  // partly, fully, not at all

TEST(CompatibiliteResolve, EachToolAtEachBuildEditorsRun) {
    // The order matters: the letter at position `v` in a row of the table is the result expected
    // for `versions[v]`. A build added here needs a letter in every row.
    const std::vector<std::string> versions = {"18.5.1", "19.1.3", "20.3.2", "21.0.4", "21.1"};
    // The sound item's level reads nothing on every build played (as measured up to 21.0.4.5):
    // the balance lacks the per-clip gain everywhere, and the normaliser before 21.1.
    const std::map<std::string, std::string> attendu = {
        {"monter", {P, P, P, P, C}},
        {"couper_timeline_ouverte", {P, C, C, C, C}},
        {"snipora", {P, C, C, C, C}},
        {"multicam", {P, C, C, C, C}},
        {"sous_titres", {P, C, C, C, C}},
        {"visages", {P, C, C, C, C}},
        {"colo", {I, C, C, C, C}},
        {"colo_complete", {I, C, C, C, C}},
        {"calques_colo", {I, C, C, C, C}},
        {"capturer_arbre", {I, C, C, C, C}},
        {"doser_lut", {I, C, C, C, C}},
        {"balance_audio", {P, P, P, P, P}},
        {"montage_musical", {C, C, C, C, C}},
    };
    // A tool added to the product without a row in the table fails here first.
    ASSERT_EQ(attendu.size(), outils_resolve().size());
    for (std::size_t v = 0; v < versions.size(); ++v) {
        SCOPED_TRACE(versions[v]);
        ResolveOuvert r(versions[v]);
        const BilanResolve b = verifier_resolve(r.sim.scriptapp());
        EXPECT_TRUE(b.trouve);
        EXPECT_TRUE(b.prise_en_charge);
        // `rfind` from position 0 is a test for a prefix. The added dot makes it end on a whole
        // number, so "21.1" does not accept "21.10".
        EXPECT_EQ(b.version.rfind(versions[v] + ".", 0), 0u) << b.version;  // the simulator pads it: "18.5.1.0"
        EXPECT_EQ(b.produit, "DaVinci Resolve Studio");
        // Only the first build, 18.5.1, may leave something unprobed, and only `Graph`: that build
        // lacks `TimelineItem.GetNodeGraph`, so there is no graph to look at.
        EXPECT_TRUE(b.non_sondes.empty() || (b.non_sondes == std::vector<std::string>{"Graph"} && v == 0))
            << "les objets de la timeline ouverte sont sondés";
        ASSERT_EQ(b.outils.size(), attendu.size());
        for (const BilanOutil& o : b.outils) {
            // `at` throws on a tool name missing from the table, so a renamed tool cannot pass
            // unseen.
            const char a = attendu.at(o.nom)[v];
            const char lu = o.aptitude == Aptitude::complete ? C : o.aptitude == Aptitude::partielle ? P : I;
            EXPECT_EQ(lu, a) << o.nom;
            // Holds both ways: a fully working tool lists nothing missing, and a partial or
            // impossible one must list at least one thing.
            EXPECT_EQ(o.manques.empty(), a == C) << o.nom << " : les manques disent pourquoi";
        }
    }
}

TEST(CompatibiliteResolve, WhatIsMissingIsNamed) {
    ResolveOuvert r("18.5.1");
    const BilanResolve b = verifier_resolve(r.sim.scriptapp());
    // Joins what one tool lacks, one entry per line, so that a search cannot match across two
    // entries. An unknown tool gives an empty text, which makes the searches below fail.
    auto manques = [&](const std::string& nom) {
        for (const auto& o : b.outils)
            if (o.nom == nom) {
                std::string t;
                for (const auto& m : o.manques) t += m + "\n";
                return t;
            }
        return std::string();
    };
    EXPECT_NE(manques("monter").find("vitesse des plans ralentis (TimelineItem.SetSpeed)"), std::string::npos);
    EXPECT_NE(manques("colo").find("TimelineItem.GetNodeGraph Graph.SetLUT"), std::string::npos);
    EXPECT_NE(manques("balance_audio").find("normaliseur de Resolve"), std::string::npos);
    EXPECT_NE(manques("balance_audio").find("gain par clip (AudioVolume illisible"), std::string::npos);
    EXPECT_NE(manques("sous_titres").find("GetTrackSubType"), std::string::npos);
}

TEST(CompatibiliteResolve, ABuildBelowTheFloorIsNamedAndNoToolWorks) {
    ResolveOuvert r("18.1.4");
    const BilanResolve b = verifier_resolve(r.sim.scriptapp());
    EXPECT_FALSE(b.prise_en_charge);
    EXPECT_NE(b.message.find("DaVinci Resolve 18.1.4 n'est pas pris en charge"), std::string::npos);
    EXPECT_NE(b.message.find("18.5"), std::string::npos);
    for (const auto& o : b.outils) EXPECT_EQ(o.aptitude, Aptitude::impossible) << o.nom;
    const auto lignes = lignes_bilan(b);
    EXPECT_NE(std::find(lignes.begin(), lignes.end(), "resolve version : 18.1.4.0 (non prise en charge)"),
              lignes.end());
}

TEST(CompatibiliteResolve, ANotFoundResolveSaysWhatToCheck) {
    // No simulator is needed: the result is built from the reason alone, and its JSON still
    // carries the hint on external scripting and an empty tool list.
    const BilanResolve b = resolve_introuvable("DaVinci Resolve ne répond pas.");
    const auto j = en_json(b);
    EXPECT_FALSE(j["trouve"].get<bool>());
    EXPECT_NE(j["script_externe"].get<std::string>().find("« Local »"), std::string::npos);
    EXPECT_TRUE(j["outils"].empty());
}

}  // namespace
}  // namespace vireline::ostravel::resolve
