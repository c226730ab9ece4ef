// `vireline --outil`: the arguments of the command line become the operation's, the result is
// one JSON document, and the simulated Resolve kept in a file is shared by successive commands.
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commande_outil.h"
#include "app/commandes.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/resolve/simulateur.h"
#include "support/dialogues_scriptes.h"
#include "support/lancer_vireline.h"
#include "support/locale_virgule.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TempDir;

struct Cas {
    const char* cle;
    std::string texte;
    json defaut;
    json attendu;  // null: refused
};

const std::vector<Cas>& cas_arguments() {
    static const std::vector<Cas> cas = {
        {"annuler", "true", false, true},
        {"annuler", "false", true, false},
        {"annuler", "oui", false, nullptr},
        {"annuler", "1", false, nullptr},
        {"dosage", "45", 30, 45},
        {"dosage", "-3", 30, -3},
        {"dosage", "4.5", 30, nullptr},
        {"dosage", "45%", 30, nullptr},
        {"dosage", "", 30, nullptr},
        {"gain", "1.5", 0.0, 1.5},
        {"gain", "-0.25", 0.0, -0.25},
        {"gain", "2", 0.0, 2.0},
        {"gain", "1,5", 0.0, nullptr},
        {"passe", "log", "709", "log"},
        {"passe", "", "709", ""},
        {"chaud", "église,mairie", "", "église,mairie"},  // a text keeps its commas
        {"ids", "3,4,7", json::array(), json({3, 4, 7})},
        {"ids", "a,b", json::array(), json({"a", "b"})},
        {"ids", "5", json::array(), json({5})},
        {"ids", "", json::array(), json::array()},
        {"ids", "[1, 2]", json::array(), json({1, 2})},
        {"ids", "[1, 2", json::array(), nullptr},
        {"noms", R"({"1": "Marie"})", json::object(), json({{"1", "Marie"}})},
        {"noms", "1:Marie", json::object(), nullptr},
        {"style", "mariage", nullptr, "mariage"},
        {"style", "true", nullptr, true},
        {"style", "12", nullptr, 12},
        {"style", "1.5", nullptr, 1.5},
        {"style", "x,1.5,false", nullptr, json({"x", 1.5, false})},
    };
    return cas;
}

void verifier_arguments(const std::string& contexte) {
    for (const auto& c : cas_arguments()) {
        const std::string quoi = contexte + " " + c.cle + "=" + c.texte;
        if (c.attendu.is_null()) {
            try {
                valeur_argument(c.cle, c.texte, c.defaut);
                ADD_FAILURE() << quoi << " : accepté";
            } catch (const std::invalid_argument& e) {
                EXPECT_NE(std::string(e.what()).find("attendu"), std::string::npos) << quoi << " : " << e.what();
            }
        } else {
            const json v = valeur_argument(c.cle, c.texte, c.defaut);
            EXPECT_EQ(v, c.attendu) << quoi;
            EXPECT_EQ(v.type(), c.attendu.type()) << quoi;  // 2.0 stays a real, 45 a whole number
        }
    }
}

TEST(OutilArguments, TextsBecomeTheKindOfTheirDefault) { verifier_arguments("C"); }

TEST(OutilArguments, NumbersReadTheSameUnderADecimalCommaLocale) {
    test::LocaleVirgule virgule;
    verifier_arguments("virgule");
}

// The command run in this process, with an Api that shows nothing.
struct Commande {
    test::DialoguesScriptes dialogues;
    std::ostringstream document, err;
    int status = -1;
    json resultat;

    explicit Commande(const std::vector<std::string>& args) {
        status =
            commande_outil(args, document, err, OptionsApi{.dialogues = &dialogues, .ouvrir = [](const fs::path&) {}});
        if (!document.str().empty()) resultat = json::parse(document.str());
    }
};

TEST(OutilCommande, AWrongCommandLineSaysWhyInFrenchAndRunsNothing) {
    struct Faux {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Faux> faux = {
        {{}, "indique l'opération à lancer."},
        {{"effacer_tout"}, "opération inconnue : « effacer_tout »."},
        {{"passer_analyse", "sans_dossier"}, "argument « sans_dossier » : cle=valeur attendu."},
        {{"passer_analyse", "=true"}, "argument « =true » : cle=valeur attendu."},
        {{"passer_analyse", "sans_dossier=oui"}, "« sans_dossier=oui » : true ou false attendu."},
        {{"passer_analyse", "dossier=true"}, "« passer_analyse » ne prend pas d'argument « dossier »."},
        {{"passer_analyse", "sans_dossier=true", "sans_dossier=false"}, "argument « sans_dossier » donné deux fois."},
        {{"calques_colo", "dosage=beaucoup"}, "« dosage=beaucoup » : un nombre entier attendu."},
        {{"version", "--dossier"}, "--dossier attend un dossier."},
        {{"multicam", "--choix-fichier"}, "--choix-fichier attend un chemin."},
    };
    for (const auto& f : faux) {
        Commande c(f.args);
        EXPECT_EQ(c.status, 2) << f.message;
        EXPECT_TRUE(c.document.str().empty()) << f.message;
        EXPECT_NE(c.err.str().find(std::string("vireline --outil : ") + f.message), std::string::npos) << c.err.str();
        EXPECT_NE(c.err.str().find("Utilisation : vireline --outil NOM"), std::string::npos);
    }
}

TEST(OutilCommande, EveryOperationIsBuiltAndRefusesBadWordsBeforeResolve) {
    // Arguments are checked as the page would send them, before Resolve is looked for.
    Commande dose({"doser_lut", "dosage=45"});
    EXPECT_EQ(dose.status, 1);
    // The colour passes are built: an unknown pass is refused before Resolve is reached.
    Commande colo({"colo", "passe=rouge"});
    EXPECT_EQ(colo.status, 1);
    EXPECT_EQ(colo.resultat["message"], "Passe inconnue « rouge » : « 709 » ou « log ».");
    // The speakers are built: before any conference analysis they say so.
    for (const std::string nom : {"speakers_fusionner", "speakers_nommer"}) {
        Commande speakers({nom});
        EXPECT_EQ(speakers.status, 1) << nom;
        EXPECT_EQ(speakers.resultat["message"], "Lance d'abord l'analyse.") << nom;
    }
    // The multicam is built: from a folder, a cancelled chooser is a cancelled run.
    Commande multicam({"multicam", "depuis_dossier=true"});
    EXPECT_EQ(multicam.status, 1);
    EXPECT_EQ(multicam.resultat, (json{{"ok", false}, {"annule", true}}));
    // The assembly is built: without a sorted folder it says so.
    Commande monter({"monter", "couper=false", "logiciel=premiere"});
    EXPECT_EQ(monter.status, 1);
    EXPECT_EQ(monter.resultat["message"], "Range d'abord un dossier.");
}

TEST(OutilCommande, ResultsAndExitStatusFollowTheRecord) {
    Commande version({"version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.resultat, std::string("v") + VIRELINE_VERSION + " · gratuit");
    EXPECT_EQ(Commande({"styles"}).resultat[0], (json{{"cle", "mariage"}, {"nom", "Mariage"}}));

    TempDir dir{"vireline_outil_"};
    // A folder sorted earlier: its clip still where the sort put it.
    const fs::path range = dir / "Rushs" / "Meilleurs plans" / "A.mp4";
    test::copy_to(test::sharp_moving_clip(1.0, 160, 120), range);
    test::write_file(dir / "Rushs" / "Ostravel_derush_undo.csv",
                     "destination,origine\r\n" + range.string() + "," + (dir / "Rushs" / "A.mp4").string() + "\r\n");
    Commande passe({"passer_analyse", "--dossier", (dir / "Rushs").string()});
    EXPECT_EQ(passe.status, 0);
    EXPECT_EQ(passe.resultat, (json{{"ok", true}, {"nom", "Rushs"}, {"annulable", true}, {"dossier", true}}));
    EXPECT_NE(passe.err.str().find("dossierChoisi"), std::string::npos) << passe.err.str();

    // A folder that is not one stops before the operation, with the folder record.
    Commande absent({"passer_analyse", "--dossier", (dir / "Absent").string()});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.resultat, (json{{"ok", false}, {"message", "« Absent » n'est pas un dossier."}}));
    // Nothing to sort: a failure record.
    Commande ranger({"ranger", "--dossier", (dir / "Rushs").string()});
    EXPECT_EQ(ranger.status, 1);
    EXPECT_EQ(ranger.resultat["message"], "Rien à ranger : lance d'abord une analyse.");
    // No record (changer_type without rows answers null): success.
    Commande type({"changer_type", "cle=mariage"});
    EXPECT_EQ(type.status, 0);
    EXPECT_TRUE(type.resultat.is_null());
    EXPECT_EQ(Commande({"changer_type", "cle=inconnu", "--dossier", (dir / "Rushs").string()}).status, 0);
}

// --- the real executable -------------------------------------------------------------------

ostravel::fondation::RunResult vireline(const std::vector<std::string>& args, const fs::path& home,
                                        std::map<std::string, std::string> env = {}) {
    return test::lancer_vireline(args, home, std::move(env));
}

json lire_json(const fs::path& p) { return json::parse(test::read_file(p)); }

TEST(OutilProcessus, SuccessiveCommandsShareTheSimulatorKeptInAFile) {
    TempDir home, dir;
    const fs::path etat = dir / "x" / "r.json";
    const fs::path scenario = dir / "scenario.json";
    test::write_file(scenario, R"({"projet": "Mariage", "timeline": "Mariage — montage", "cadence": 25})");
    const std::map<std::string, std::string> env = {{"VIRELINE_RESOLVE", "simulateur:" + etat.string()},
                                                    {"VIRELINE_RESOLVE_SCENARIO", scenario.string()}};

    // First command: the scenario starts the state file; the standard output holds only the
    // result, the start-up banner went to the error output.
    auto premiere = vireline({"--outil", "version"}, home.path(), env);
    ASSERT_EQ(premiere.returncode, 0) << premiere.stderr_text;
    EXPECT_EQ(json::parse(premiere.stdout_text), std::string("v") + VIRELINE_VERSION + " · gratuit");
    EXPECT_NE(premiere.stderr_text.find("démarrage ==="), std::string::npos);
    json j = lire_json(etat);
    EXPECT_EQ(j["projet_courant"], "Mariage");
    ASSERT_EQ(j["projets"].size(), 2u);
    EXPECT_EQ(j["projets"][1]["timelines"][0]["nom"], "Mariage — montage");

    // Someone else works on that state (as a tool would) ...
    {
        ostravel::resolve::Simulateur sim;
        ASSERT_TRUE(sim.garder_dans(etat));
        auto t = sim.scriptapp().GetProjectManager().GetCurrentProject().GetCurrentTimeline();
        ASSERT_TRUE(t.AddMarker(25, "Blue", "Cérémonie", "", 1));
    }
    // ... and the second command finds it as it was left: the scenario is not laid again.
    auto seconde = vireline({"--outil", "version"}, home.path(), env);
    ASSERT_EQ(seconde.returncode, 0) << seconde.stderr_text;
    j = lire_json(etat);
    ASSERT_EQ(j["projets"].size(), 2u);
    const json& marqueurs = j["projets"][1]["timelines"][0]["marqueurs"];
    ASSERT_EQ(marqueurs.size(), 1u);
    EXPECT_EQ(marqueurs[0]["nom"], "Cérémonie");
    EXPECT_EQ(marqueurs[0]["image"], 25);

    // A state file that cannot be read is reported as the result, and left alone.
    test::write_file(etat, "{cassé");
    auto cassee = vireline({"--outil", "version"}, home.path(), env);
    EXPECT_EQ(cassee.returncode, 1);
    EXPECT_NE(json::parse(cassee.stdout_text)["message"].get<std::string>().find("illisible"), std::string::npos);
    EXPECT_EQ(test::read_file(etat), "{cassé");
}

TEST(OutilProcessus, TheAnalysisIsWaitedForWithItsProgressOnTheErrorOutput) {
    TempDir home, dir;
    test::copy_to(test::sharp_moving_clip(1.0, 160, 120), dir / "Rushs" / "A.mp4");
    test::copy_to(test::blurred_clip(1.0), dir / "Rushs" / "B.mp4");
    auto r = vireline({"--outil", "analyser", "--dossier", (dir / "Rushs").string(), "style=generique"}, home.path());
    ASSERT_EQ(r.returncode, 0) << r.stderr_text << r.stdout_text;
    const json resultat = json::parse(r.stdout_text);  // one document, nothing else
    EXPECT_EQ(resultat["ok"], true);
    EXPECT_EQ(resultat["total"], 2);
    EXPECT_TRUE(resultat.contains("categories"));
    EXPECT_NE(r.stderr_text.find("1/2 — "), std::string::npos) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("2/2 — "), std::string::npos) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("Analyse terminée."), std::string::npos);

    // A failed analysis is a failure record with its title and the journal.
    test::write_file(dir / "Vide" / "notes.txt", "rien");
    auto vide = vireline({"--outil", "analyser", "--dossier", (dir / "Vide").string()}, home.path());
    EXPECT_EQ(vide.returncode, 1);
    const json echec = json::parse(vide.stdout_text);
    EXPECT_EQ(echec["ok"], false);
    EXPECT_EQ(echec["titre"], "L'analyse a échoué");
    EXPECT_EQ(echec["message"], "Aucun fichier vidéo dans « Vide ».");
    EXPECT_TRUE(echec.contains("journal"));
}

TEST(OutilProcessus, HelpNamesTheEntryAndTheOperations) {
    TempDir home;
    auto aide = vireline({"--help"}, home.path());
    EXPECT_EQ(aide.returncode, 0);
    EXPECT_NE(aide.stdout_text.find("--outil NOM [--dossier DOSSIER]"), std::string::npos) << aide.stdout_text;
    EXPECT_NE(aide.stdout_text.find("--diagnostic"), std::string::npos);
    EXPECT_NE(aide.stdout_text.find("--apply"), std::string::npos);  // the sorter's own options
    auto outil = vireline({"--outil", "--help"}, home.path());
    EXPECT_EQ(outil.returncode, 0);
    EXPECT_NE(outil.stdout_text.find("  calques_colo annuler=false dosage=30 nom=\n"), std::string::npos)
        << outil.stdout_text;
    EXPECT_NE(outil.stdout_text.find("  capturer_arbre piste=4\n"), std::string::npos) << outil.stdout_text;
    EXPECT_NE(outil.stdout_text.find("  multicam depuis_dossier=false dossier= son=\n"), std::string::npos);
    EXPECT_NE(outil.stdout_text.find("--choix-dossier"), std::string::npos);
    EXPECT_NE(aide.stdout_text.find("--montage-musical"), std::string::npos);
    EXPECT_NE(outil.stdout_text.find("  monter calques=true couper=true logiciel=resolve transcrire=false\n"),
              std::string::npos);
}

}  // namespace
}  // namespace vireline::app
