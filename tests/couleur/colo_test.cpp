// The colour passes against the simulated Resolve: a mixed timeline (video and log shots, a
// shot graded by hand, a timecoded rush), the passes, the undo, and the faults of the first
// design mended (ungraded shots only, LUTs where SetLUT finds them, exact undo keyed by id
// written as the pass goes, colour-managed projects refused).

#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "colo_fixture.h"
#include "ostravel/couleur/colo.h"
#include "ostravel/couleur/etat_colo.h"

namespace vireline::ostravel::couleur::test {
namespace {

using namespace resolve;
using nlohmann::json;

TEST_F(ColoSimulateur, PassesTouchOnlyUngradedShotsOfTheirKindAndRecordWhatTheySet) {
    // The editor graded the second video shot by hand before us.
    Dict main;
    main[std::string("NodeIndex")] = std::string("1");
    main[std::string("Slope")] = std::string("1.1 1 0.9");
    ASSERT_TRUE(item("main.mov").SetCDL(main));

    std::vector<std::string> progres;
    const json v = balancer(
        resolve, "709",
        [&](int f, int t, const std::string& n) {
            progres.push_back(std::to_string(f) + "/" + std::to_string(t) + " " + n);
        },
        options());
    EXPECT_EQ(v["plans"], 5);
    EXPECT_EQ(v["deja"], 1);         // the hand-graded shot
    EXPECT_EQ(v["autre_passe"], 2);  // the two log shots
    EXPECT_EQ(v["corriges"], 2);     // the tinted video and the timecoded rush
    EXPECT_EQ(v["convertis"], 0);
    ASSERT_EQ(progres.size(), 5u);
    EXPECT_EQ(progres[0], "0/5 teinte.mov");
    EXPECT_TRUE(fs::is_regular_file(v["sauvegarde"].get<std::string>()));
    // The cast was measured at the item's source position: the red is brought down.
    const Dict cdl = sim->cdl(item("teinte.mov"), 1);
    ASSERT_FALSE(cdl.empty());
    const auto pentes = Valeur(cdl.at(std::string("Slope"))).texte();
    EXPECT_LT(std::stod(pentes.substr(0, pentes.find(' '))), 0.97) << pentes;
    EXPECT_EQ(item("teinte.mov").GetFlagList(), std::vector<std::string>{"Sky"});
    EXPECT_FALSE(sim->cdl(item("tc.mov"), 1).empty());
    // The editor's own grade is untouched and unflagged.
    EXPECT_EQ(Valeur(sim->cdl(item("main.mov"), 1).at(std::string("Slope"))).texte(), "1.1 1 0.9");
    EXPECT_TRUE(item("main.mov").GetFlagList().empty());

    const json l = balancer(resolve, "log", {}, options());
    EXPECT_EQ(l["convertis"], 1);  // V-Log; D-Log M has no formula
    ASSERT_EQ(l["non_pris"].size(), 1u);
    EXPECT_EQ(l["non_pris"][0], "dlogm.mov (DJI D-Log M)");
    EXPECT_EQ(l["par_log"]["Panasonic V-Log"], 1);
    EXPECT_EQ(l["deja"], 3);  // the hand-graded shot and the two of the first pass
    // The LUT is in the master folder and set by its relative path, as GetLUT answers it.
    EXPECT_TRUE(fs::is_regular_file(maitre / "Vireline" / "Vireline vlog.cube"));
    EXPECT_EQ(item("vlog.mov").GetNodeGraph().GetLUT(1), "Vireline/Vireline vlog.cube");
    const auto offset = Valeur(sim->cdl(item("vlog.mov"), 1).at(std::string("Offset"))).texte();
    EXPECT_NE(offset, "0.00000 0.00000 0.00000");  // the log cast was measured too

    // The record, keyed by unique id, holds what Resolve cannot tell us back.
    EtatColo etat(dossier_travail() / "etat.json");
    ASSERT_EQ(etat.changements().size(), 3u);
    const auto& c = etat.changements().at(item("vlog.mov").GetUniqueId());
    EXPECT_EQ(c.passe, "log");
    EXPECT_EQ(c.lut, "Vireline/Vireline vlog.cube");
    EXPECT_TRUE(c.termine);
    EXPECT_FALSE(c.empreinte.empty());
    EXPECT_EQ(c.noeuds_avant, 1);
}

TEST_F(ColoSimulateur, AShotAlreadyNeutralIsNeitherChangedNorCountedAsCorrected) {
    const auto gris = vireline::test::generated_media(
        "colo_gris.mov", {"-f", "lavfi", "-i", "color=c=0x8a8a8a:s=320x180:r=25:d=1.2", "-c:v", "libx264", "-preset",
                          "veryfast", "-pix_fmt", "yuv420p"});
    fichiers = {vireline::test::copy_to(gris, t / "rushs" / "gris.mov")};
    recommencer(false);
    const json v = balancer(resolve, "709", {}, options());
    EXPECT_EQ(v["plans"], 1);
    EXPECT_EQ(v["corriges"], 0);
    EXPECT_EQ(v["sans_neutre"], 0) << "its neutrals were measured";
    EXPECT_EQ(v["a_voir"], 0);
    EXPECT_TRUE(item("gris.mov").GetFlagList().empty());
}

TEST_F(ColoSimulateur, UndoRestoresOurItemsAndLeavesWhatTheEditorGradedAfterUs) {
    balancer(resolve, "709", {}, options());
    balancer(resolve, "log", {}, options());
    // The editor regrades one of our shots afterwards.
    Dict apres;
    apres[std::string("NodeIndex")] = std::string("1");
    apres[std::string("Slope")] = std::string("0.8 0.8 0.8");
    ASSERT_TRUE(item("tc.mov").SetCDL(apres));

    const json r = annuler(resolve, options());
    EXPECT_EQ(r["remis"], 3);
    ASSERT_EQ(r["retouches"].size(), 1u);
    EXPECT_EQ(r["retouches"][0], "tc.mov");
    EXPECT_TRUE(sim->cdl(item("teinte.mov"), 1).empty());
    EXPECT_TRUE(item("teinte.mov").GetFlagList().empty());
    EXPECT_EQ(item("vlog.mov").GetNodeGraph().GetLUT(1), "");
    EXPECT_EQ(Valeur(sim->cdl(item("tc.mov"), 1).at(std::string("Slope"))).texte(), "0.8 0.8 0.8");
    EXPECT_FALSE(fs::exists(dossier_travail() / "etat.json"));  // retired: a second undo resets nothing
    EXPECT_EQ(annuler(resolve, options())["remis"], 0);
}

TEST_F(ColoSimulateur, UndoSurvivesBothOutcomesOfResetAllGrades) {
    for (bool garde : {false, true}) {
        SCOPED_TRACE(garde);
        recommencer(garde);
        sim->definir_noeuds(item("teinte.mov"), {"Balance", "Look"});
        balancer(resolve, "709", {}, options());
        const json r = annuler(resolve, options());
        EXPECT_EQ(r["remis"], 3);
        // Resolve may leave one bare node: said, since no call can add the second back.
        EXPECT_EQ(r["noeuds_non_retablis"].size(), garde ? 0u : 1u);
        EXPECT_TRUE(sim->cdl(item("teinte.mov"), 1).empty());
    }
}

TEST_F(ColoSimulateur, APassCutShortCanStillBeUndone) {
    // Resolve goes away while the second change is being made.
    int appels = 0;
    sim->repondre("TimelineItem.AddFlag", [&](const Liste&) -> std::optional<Valeur> {
        if (++appels == 2) throw ErreurScripting("Resolve ne répond plus");
        return std::nullopt;
    });
    EXPECT_THROW(balancer(resolve, "709", {}, options()), std::exception);
    EtatColo etat(dossier_travail() / "etat.json");
    ASSERT_EQ(etat.changements().size(), 2u);  // the second recorded before its change
    sim->repondre("TimelineItem.AddFlag", [](const Liste&) { return std::optional<Valeur>(); });
    const json r = annuler(resolve, options());
    EXPECT_EQ(r["remis"], 2);
    EXPECT_TRUE(sim->cdl(item("teinte.mov"), 1).empty());
    EXPECT_TRUE(sim->cdl(item("main.mov"), 1).empty());
}

TEST_F(ColoSimulateur, RefusalsChangeNothing) {
    struct Cas {
        const char* nom;
        std::function<void()> preparer;
        const char* passe;
        const char* message;
    };
    const Cas cas[] = {
        {"gestion couleur", [&] { projet.SetSetting("colorScienceMode", "davinciYRGBColorManagedv2"); }, "709",
         "Le projet est en gestion couleur (Color Managed) : passe-le en DaVinci YRGB, sinon la correction ne vaut "
         "rien."},
        {"sauvegarde impossible", [&] { sim->refuser("ProjectManager.ExportProject", false); }, "709",
         "Impossible de sauvegarder le projet avant la colorimétrie : rien n'a été touché."},
        {"LUT abîmée", [&] { test_write(luts / "Vireline vlog.cube", "LUT_3D_SIZE 33\n0 0 0\n"); }, "log", "tronquée"},
        {"état illisible", [&] { test_write(dossier_travail() / "etat.json", "{cassé"); }, "709", "illisible"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        recommencer(false);
        c.preparer();
        try {
            balancer(resolve, c.passe, {}, options());
            ADD_FAILURE() << "accepté";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        for (const char* f : {"teinte.mov", "tc.mov", "vlog.mov"}) {
            EXPECT_TRUE(sim->cdl(item(f), 1).empty()) << f;
            EXPECT_TRUE(item(f).GetFlagList().empty()) << f;
            EXPECT_EQ(item(f).GetNodeGraph().GetLUT(1), "") << f;
        }
    }
}

TEST_F(ColoSimulateur, LutsAreInstalledByContentAndAnAdjustmentLutStopsTheLogPass) {
    // A file of the same size but another content stands in the master folder: replaced.
    const fs::path installee = maitre / "Vireline" / "Vireline vlog.cube";
    std::string contenu = vireline::test::read_file(luts / "Vireline vlog.cube");
    std::string altere = contenu;
    altere[altere.size() - 3] = altere[altere.size() - 3] == '1' ? '2' : '1';
    test_write(installee, altere);
    balancer(resolve, "log", {}, options());
    EXPECT_EQ(vireline::test::read_file(installee), contenu);

    // A conversion LUT on an adjustment clip: the log pass refuses to convert twice.
    recommencer(false);
    ASSERT_TRUE(timeline.AddTrack("video"));
    MediaPoolItem ajust = sim->ajouter_clip_genere("Ajustement", 25, 50, "Adjustment Clip");
    AppendRecord r{ajust, {}, {}, {}, 2, timeline.GetStartFrame()};
    projet.GetMediaPool().AppendToTimeline({r});
    auto sur_v2 = timeline.GetItemListInTrack("video", 2);
    ASSERT_EQ(sur_v2.size(), 1u);
    sim->definir_noeuds(sur_v2[0], {"Conversion"});
    test_write(maitre / "Vireline" / "Vireline vlog.cube", contenu);
    ASSERT_TRUE(sur_v2[0].GetNodeGraph().SetLUT(1, "Vireline/Vireline vlog.cube"));
    try {
        balancer(resolve, "log", {}, options());
        ADD_FAILURE() << "accepté";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("déjà posée sur 1 clip(s) d'ajustement (Ajustement)"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(item("vlog.mov").GetNodeGraph().GetLUT(1), "");
}

TEST_F(ColoSimulateur, HostileItemsAreSetAsideWithTheirReason) {
    ajouter_hostiles();
    const json v = balancer(resolve, "709", {}, options());
    std::map<std::string, std::string> raisons;
    for (const auto& e : v["ecartes"]) raisons[e["nom"]] = e["raison"];
    EXPECT_EQ(raisons["Titre"], "pas de fichier source (clip composé, timeline imbriquée)");
    EXPECT_EQ(raisons["image.png"], "image fixe");
    EXPECT_EQ(raisons["hors_ligne.mov"], "fichier hors ligne");
    // The 3-frame shot is measured (or counted), never a crash.
    EXPECT_EQ(v["plans"], 6);
    EXPECT_EQ(v["corriges"].get<int>() + v["sans_neutre"].get<int>() + v["a_voir"].get<int>(), 4);
    // The shots left to the editor are named, not only counted.
    EXPECT_EQ(v["noms_sans_neutre"].size(), v["sans_neutre"].get<size_t>());
    EXPECT_EQ(v["noms_a_voir"].size(), v["a_voir"].get<size_t>());
    std::set<std::string> nommes;
    for (const char* cle : {"noms_sans_neutre", "noms_a_voir"})
        for (const auto& nom : v[cle]) nommes.insert(nom.get<std::string>());
    for (const char* ecarte : {"Titre", "image.png", "hors_ligne.mov"}) EXPECT_EQ(nommes.count(ecarte), 0u) << ecarte;
}

TEST_F(ColoSimulateur, AMissingResolveLutIsNamedAndItsShotLeftAlone) {
    const fs::path rushs = t / "rushs";
    fichiers.push_back(vireline::test::copy_to(clip_log("colo_llog.mov", "L-Log"), rushs / "llog.mov"));
    fichiers.push_back(vireline::test::copy_to(clip_log("colo_samsung.mov", "Samsung Log"), rushs / "samsung.mov"));
    recommencer(false);
    // Resolve's Samsung LUT is there, its Leica one is not.
    vireline::ostravel::couleur::test::test_write(
        maitre / "Samsung" / "Samsung Log to Rec709.cube",
        "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    const auto cdl_leica_avant = sim->cdl(item("llog.mov"), 1);

    const json l = balancer(resolve, "log", {}, options());
    std::map<std::string, std::string> raisons;
    for (const auto& e : l["ecartes"]) raisons[e["nom"]] = e["raison"];
    ASSERT_EQ(raisons.count("llog.mov"), 1u) << l.dump();
    EXPECT_EQ(raisons["llog.mov"],
              "la LUT de DaVinci Resolve pour le Leica L-Log est introuvable : le fichier « Leica L-Log to Rec.709 "
              "Gamma 2.4.cube » n'est pas dans le dossier « " +
                  (maitre / "Leica").string() +
                  " » (Resolve l'installe avec ses LUT ; réinstalle-les ou copie ce fichier à cet endroit). Plan "
                  "laissé tel quel.");
    // The Leica shot: no LUT, its grade as it was, nothing to undo for it.
    EXPECT_EQ(item("llog.mov").GetNodeGraph().GetLUT(1), "");
    EXPECT_EQ(sim->cdl(item("llog.mov"), 1), cdl_leica_avant);
    const EtatColo etat(dossier_travail() / "etat.json");
    EXPECT_EQ(etat.changements().count(item("llog.mov").GetUniqueId()), 0u);
    // The Samsung shot is converted with Resolve's file, as the V-Log one with ours.
    EXPECT_EQ(item("samsung.mov").GetNodeGraph().GetLUT(1), "Samsung/Samsung Log to Rec709.cube");
    EXPECT_EQ(l["par_log"]["Samsung Log"], 1);
    EXPECT_EQ(l["par_log"]["Panasonic V-Log"], 1);
}

}  // namespace
}  // namespace vireline::ostravel::couleur::test
