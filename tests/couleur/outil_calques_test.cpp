// The colour layers from the shell, as an editor or a script would run them, against the
// simulated Resolve kept in a state file (a timeline of real Resolve 21 structure): what
// Resolve holds after each command is read from that file.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ostravel/couleur/dosage_lut.h"
#include "ostravel/couleur/modele_calque.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/resolve/archive_drp.h"
#include "ostravel/resolve/simulateur.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::couleur::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct OutilCalques {
    fs::path home, etat, maitre;
    fondation::RunResult operator()(const std::vector<std::string>& args) const {
        std::vector<std::string> command{vireline::test::vireline_exe().string(), "--outil"};
        command.insert(command.end(), args.begin(), args.end());
        fondation::RunOptions o;
        o.extra_env = {{"HOME", home.string()},
                       {"XDG_DATA_HOME", (home / "xdg").string()},
                       {"VIRELINE_RESOLVE", "simulateur:" + etat.string()},
                       {"VIRELINE_RESOLVE_LUT_DIR", maitre.string()}};
        o.timeout = std::chrono::seconds(120);
        return fondation::run(command, o);
    }
    json lire() const { return json::parse(vireline::test::read_file(etat)); }
    // The look the layers dose: a 2-point cube of mid grey, in the LUT folder of the simulated Resolve.
    void ecrire_look_gris() const {
        std::string cube = "LUT_3D_SIZE 2\n";
        for (int i = 0; i < 8; ++i) cube += "0.5 0.5 0.5\n";
        vireline::test::write_file(maitre / LUT_LOOK, cube);
    }
};

// The real compound-nav archive imported as project "Nav" into a simulator kept in `etat`.
resolve::Project importer_nav(resolve::Simulateur& sim, const fs::path& etat) {
    sim.garder_dans(etat);
    resolve::ProjectManager pm = sim.scriptapp().GetProjectManager();
    if (!pm.ImportProject((vireline::test::shared_dir() / "realdata/resolve/compound-nav-r21.drp").string(), "Nav"))
        throw std::runtime_error("import de compound-nav-r21.drp refusé");
    resolve::Project p = pm.LoadProject("Nav");
    if (!p) throw std::runtime_error("projet Nav introuvable après l'import");
    return p;
}

const json& projet(const json& etat) {
    for (const auto& p : etat.at("projets"))
        if (p.at("nom") == "Nav") return p;
    throw std::runtime_error("projet Nav absent");
}

const json* timeline(const json& etat, const std::string& nom) {
    for (const auto& t : projet(etat).at("timelines"))
        if (t.at("nom") == nom) return &t;
    return nullptr;
}

// Each track's items as (name, start, end): what an editor sees, ids aside.
json contenu(const json& t) {
    json out = json::object();
    for (const auto& [type, pistes] : t.at("pistes").items()) {
        json liste = json::array();
        for (const auto& piste : pistes) {
            json plans = json::array();
            for (const auto& p : piste.at("plans")) plans.push_back({p.at("nom"), p.at("debut"), p.at("fin")});
            if (!plans.empty()) liste.push_back(plans);
        }
        out[type] = liste;
    }
    return out;
}

TEST(OutilCalques, LayDoseAndUndoFromTheShellReadBackFromTheStateFile) {
    vireline::test::TempDir t("vireline_outil_calques_");
    OutilCalques outil{t / "home", t / "etat" / "resolve.json", t / "LUT"};
    outil.ecrire_look_gris();
    std::string nom;
    {
        resolve::Simulateur sim;
        resolve::Project p = importer_nav(sim, outil.etat);
        resolve::Timeline tl = p.GetTimelineByIndex(1);
        ASSERT_TRUE(p.SetCurrentTimeline(tl));
        nom = tl.GetName();
    }
    const json origine = contenu(*timeline(outil.lire(), nom));

    const auto pose = outil({"calques_colo", "dosage=30"});
    ASSERT_EQ(pose.returncode, 0) << pose.stdout_text << pose.stderr_text;
    const json r = json::parse(pose.stdout_text);
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["avant"], nom + " — avant colo");
    EXPECT_NE(pose.stderr_text.find("5/5 — sauvegarde"), std::string::npos) << pose.stderr_text;
    json e = outil.lire();
    ASSERT_NE(timeline(e, nom + " — avant colo"), nullptr);
    EXPECT_EQ(contenu(*timeline(e, nom + " — avant colo")), origine);
    const json& posee = *timeline(e, nom);
    const json& v4 = posee.at("pistes").at("video").at(3).at("plans");
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_EQ(v4[0]["nom"], NOM_CALQUE_LOOK);
    EXPECT_EQ(v4[0]["noeuds"][1]["lut"], "Vireline/Adagio 01 30%.cube");
    EXPECT_EQ(posee.at("pistes").at("video").at(4).at("plans").at(0).at("nom"), NOM_CALQUE_BANDES);

    // The dose: the LUT of the tree layer and nothing else.
    const auto dose = outil({"doser_lut", "dosage=50"});
    ASSERT_EQ(dose.returncode, 0) << dose.stdout_text << dose.stderr_text;
    json apres = outil.lire();
    json attendu = e;
    for (auto& tl : attendu["projets"])
        for (auto& x : tl["timelines"])
            if (x["nom"] == nom)
                x["pistes"]["video"][3]["plans"][0]["noeuds"][1]["lut"] = "Vireline/Adagio 01 50%.cube";
    for (json* j : {&apres, &attendu}) {
        j->erase("compteur");
        for (auto& p : (*j)["projets"]) p.erase("modifie");
    }
    EXPECT_EQ(apres, attendu);

    // Undone: the timeline holds what it held before, item by item.
    const auto annule = outil({"calques_colo", "annuler=true"});
    ASSERT_EQ(annule.returncode, 0) << annule.stdout_text << annule.stderr_text;
    EXPECT_EQ(json::parse(annule.stdout_text)["retires"], 2);
    json fin = contenu(*timeline(outil.lire(), nom));
    EXPECT_EQ(fin, origine);
}

// The tree capture from the shell: a state file whose V4 holds an adjustment clip with the
// editor's tree; the capture writes the template to the editor's support folder; the next
// pose, on another timeline named on the command line, lays that tree.
TEST(OutilCalques, TheTreeCapturedFromTheShellIsTheOneLaidNext) {
    vireline::test::TempDir t("vireline_outil_arbre_");
    OutilCalques outil{t / "home", t / "etat" / "resolve.json", t / "LUT"};
    const fs::path capture = t / "home" / "xdg" / "vireline" / "couleur" / MODELE_ARBRE;
    outil.ecrire_look_gris();
    std::string nom;
    {
        resolve::Simulateur sim;
        resolve::Project p = importer_nav(sim, outil.etat);
        nom = p.GetTimelineByIndex(1).GetName();
        resolve::MediaPool pool = p.GetMediaPool();
        resolve::Timeline arbre = pool.CreateEmptyTimeline("Arbre");
        ASSERT_TRUE(p.SetCurrentTimeline(arbre));
        for (int i = 1; i < 4; ++i) ASSERT_TRUE(arbre.AddTrack("video"));
        resolve::MediaPoolItem ajust = sim.ajouter_clip_genere("Adjustment Clip", 24, 48, "Adjustment Clip");
        const auto poses = pool.AppendToTimeline({resolve::AppendRecord{ajust, {}, {}, {}, 4, arbre.GetStartFrame()}});
        ASSERT_EQ(poses.size(), 1u);
        sim.definir_noeuds(poses[0], {"Seul"});
    }

    // One node: the message, nothing written.
    const auto refus = outil({"capturer_arbre", "piste=4"});
    EXPECT_EQ(refus.returncode, 1) << refus.stdout_text << refus.stderr_text;
    EXPECT_EQ(json::parse(refus.stdout_text)["message"], "V4 ne porte pas d'arbre à nœuds.");
    EXPECT_FALSE(fs::exists(capture));

    // The editor's two-node tree, as the state file keeps it.
    json e = outil.lire();
    for (auto& p : e["projets"])
        for (auto& tl : p["timelines"])
            if (tl["nom"] == "Arbre") {
                json& noeuds = tl["pistes"]["video"][3]["plans"][0]["noeuds"];
                json noeud = noeuds[0];
                noeud["label"] = "CST V-Log → Rec.709";
                noeuds = json::array({noeud, noeud});
                noeuds[1]["label"] = NOEUD_LUT;
            }
    vireline::test::write_file(outil.etat, e.dump(1));
    const auto prise = outil({"capturer_arbre", "piste=4"});
    ASSERT_EQ(prise.returncode, 0) << prise.stdout_text << prise.stderr_text;
    const json r = json::parse(prise.stdout_text);
    EXPECT_EQ(r["noeuds"], 2);
    EXPECT_EQ(r["modele"], capture.string());
    ASSERT_TRUE(fs::is_regular_file(capture));
    EXPECT_NO_THROW(ModeleCalque::lire(capture, SorteModele::arbre));

    const auto pose = outil({"calques_colo", "dosage=30", "nom=" + nom});
    ASSERT_EQ(pose.returncode, 0) << pose.stdout_text << pose.stderr_text;
    EXPECT_EQ(json::parse(pose.stdout_text)["timeline"], nom);
    const json apres = outil.lire();
    ASSERT_NE(timeline(apres, nom), nullptr);
    const json& v4 = timeline(apres, nom)->at("pistes").at("video").at(3).at("plans");
    ASSERT_EQ(v4.size(), 1u);
    ASSERT_EQ(v4[0]["noeuds"].size(), 2u);
    EXPECT_EQ(v4[0]["noeuds"][0]["label"], "CST V-Log → Rec.709");
    EXPECT_EQ(v4[0]["noeuds"][1]["lut"], "Vireline/Adagio 01 30%.cube");

    // Exported, the layer's grade carries that tree.
    resolve::Simulateur sim;
    ASSERT_TRUE(sim.garder_dans(outil.etat));
    const resolve::Resolve resolve = sim.scriptapp();
    const resolve::Timeline courante = resolve.GetProjectManager().GetCurrentProject().GetCurrentTimeline();
    ASSERT_EQ(courante.GetName(), nom);
    const fs::path drt = t / "posee.drt";
    ASSERT_TRUE(courante.Export(drt.string(), resolve.EXPORT_DRT()));
    const auto seq = resolve::ArchiveResolve::lire(drt).sequence_de_timeline(courante.GetUniqueId());
    ASSERT_TRUE(seq);
    const resolve::PisteArchive* p4 = seq->piste(resolve::TypePisteArchive::video, 4);
    ASSERT_TRUE(p4 && p4->elements.size() == 1u && p4->elements[0].etalonnage);
    EXPECT_NE(p4->elements[0].etalonnage->find("CST V-Log → Rec.709"), std::string::npos);
}

}  // namespace
}  // namespace vireline::ostravel::couleur::test
