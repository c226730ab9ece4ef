// The coherent grade against the simulated Resolve.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "colo_fixture.h"
#include "ostravel/couleur/colo_complete.h"
#include "ostravel/couleur/etat_colo.h"

namespace vireline::ostravel::couleur::test {
namespace {

using namespace resolve;
using nlohmann::json;

// main.mov carries a hand-set CDL before the pass runs, so the pass has to name it under deja and
// leave its slopes as typed. It still counts among the four measured shots: four measured less one
// already graded gives three set.
TEST_F(ColoSimulateur, CoherentGradeLeavesTheEditorsGradeAndIsUndone) {
    Dict main;
    main[std::string("NodeIndex")] = std::string("1");
    main[std::string("Slope")] = std::string("1.1 1 0.9");
    ASSERT_TRUE(item("main.mov").SetCDL(main));
    std::vector<std::string> progres;
    // "rushs" is in every path: only the log shots are warmed.
    const json r = uniformiser(
        resolve, "RUSHS", 0.0,
        [&](int f, int t, const std::string&) { progres.push_back(std::to_string(f) + "/" + std::to_string(t)); },
        options());
    EXPECT_EQ(r["plans"], 5);
    EXPECT_EQ(r["mesures"], 4);  // D-Log M has no LUT to simulate
    EXPECT_EQ(r["convertis"], 1);
    EXPECT_EQ(r["chauds"], 1);
    EXPECT_EQ(r["poses"], 3);
    ASSERT_EQ(r["deja"].size(), 1u);
    EXPECT_EQ(r["deja"][0], "main.mov");
    EXPECT_EQ(progres.size(), 5u);
    EXPECT_EQ(Valeur(sim->cdl(item("main.mov"), 1).at(std::string("Slope"))).texte(), "1.1 1 0.9");
    EXPECT_EQ(item("vlog.mov").GetNodeGraph().GetLUT(1), "Vireline/Vireline vlog.cube");
    EXPECT_NE(Valeur(sim->cdl(item("vlog.mov"), 1).at(std::string("Saturation"))).texte(), "");
    // The record is read back from disk, under the item's unique id. The undo below is handed only
    // resolve and the options, so it depends on what was written here.
    EtatColo etat(dossier_travail() / "etat.json");
    EXPECT_EQ(etat.changements().at(item("teinte.mov").GetUniqueId()).passe, "complete");

    const json u = annuler(resolve, options());
    EXPECT_EQ(u["remis"], 3);
    EXPECT_TRUE(sim->cdl(item("teinte.mov"), 1).empty());
    EXPECT_EQ(item("vlog.mov").GetNodeGraph().GetLUT(1), "");
    EXPECT_FALSE(sim->cdl(item("main.mov"), 1).empty());
}

// Clips last 1.2 s, so only teinte.mov starts before the 1.0 s bound. The bound limits what is
// set, not what is measured: mesures stays at 4 although teinte.mov keeps an empty CDL and no
// flag.
TEST_F(ColoSimulateur, CoherentGradeKeepsTheApprovedStart) {
    // Items starting before 1 s of the timeline stay as they are (teinte.mov only).
    const json r = uniformiser(resolve, "", 1.0, {}, options());
    EXPECT_EQ(r["mesures"], 4);
    EXPECT_TRUE(sim->cdl(item("teinte.mov"), 1).empty());
    EXPECT_TRUE(item("teinte.mov").GetFlagList().empty());
    EXPECT_FALSE(sim->cdl(item("tc.mov"), 1).empty());
}

}  // namespace
}  // namespace vireline::ostravel::couleur::test
