// The diagnostic's conference model check: its lines, its failures, and that it runs whatever
// the components gave.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/diagnostic.h"
#include "ostravel/conference/modele.h"
#include "ostravel/fondation/ffmpeg.h"
#include "support/temp_dir.h"

namespace vireline::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A model without labels (13 values per shot, 26 once the neighbours are added) whose biases
// alone decide: an all-zero row goes to the class of the largest bias.
json petit_modele(int classe_gagnante) {
    json biais = json::array({0.0, 0.0, 0.0, 0.0});
    // With every coefficient at 0 the scores are the biases themselves: 3 gives {0, 0, 0, 1}, so
    // the fourth class, B-roll, wins.
    biais[static_cast<std::size_t>(classe_gagnante)] = 1.0;
    return {{"etiquettes", json::array()},
            {"medianes", std::vector<double>(13, 0.0)},
            {"moyenne", std::vector<double>(26, 0.5)},
            {"ecart", std::vector<double>(26, 1.0)},
            {"coef", std::vector<std::vector<double>>(4, std::vector<double>(26, 0.0))},
            {"biais", biais},
            {"classes", {"scene", "Public assis", "Public debout", "B-roll"}}};
}

VerificationToujours verification_de(const fs::path& fichier) {
    // The path is captured by copy because the check runs later, inside diagnostic, when the
    // reference parameter may no longer be valid.
    return {"conférence", [fichier] { return verifier_modele_conference(fichier); }};
}

// Every case runs the whole diagnostic with one component that succeeds and one model file, then
// compares the complete output. This pins the order as well as the wording: component, model
// lines, failure count.
TEST(DiagnosticConference, PrintsTheModelItsSizeAndWhatItWasTrainedOn) {
    test::TempDir dir("vireline_diag_conf_");
    json avec = petit_modele(3);
    avec["entrainement"] = {{"conferences", {"Forum", "Assemblée"}}, {"plans", 46}, {"date", "2026-03-14"}};
    json zero_ecart = petit_modele(0);
    // One zero among the 26 values is enough for the model to be refused.
    zero_ecart["ecart"][5] = 0.0;
    json provenance_cassee = petit_modele(0);
    // The provenance may be left out altogether, as in the sans_provenance case, but once present
    // it must be complete: here « conferences » and « date » are missing.
    provenance_cassee["entrainement"] = {{"plans", 3}};
    struct Cas {
        std::string nom;
        std::optional<json> contenu;  // none: no file
        std::string attendu;          // every line after the components, %s = the file
        // Serves both as the expected return value and as the printed failure count. The two agree
        // here because the model check is the one thing that can fail; with two failures they
        // differ, as the next test shows.
        int statut;
    } cas[] = {
        {"avec_provenance", avec,
         "diagnostic conférence : modèle livré, 26 mesures, B-roll\n"
         "diagnostic conférence : lu dans %s, 0 étiquettes de scène, entraîné le 2026-03-14 sur 46 plans de 2 "
         "conférences (Forum, Assemblée)\n",
         0},
        {"sans_provenance", petit_modele(1),
         "diagnostic conférence : modèle livré, 26 mesures, Public assis\n"
         "diagnostic conférence : lu dans %s, 0 étiquettes de scène, entraînement non indiqué dans le fichier\n",
         0},
        {"absent", std::nullopt, "diagnostic ÉCHEC   conférence : Modèle de conférence introuvable : %s\n", 1},
        {"ecart_nul", zero_ecart, "diagnostic ÉCHEC   conférence : Modèle de conférence invalide : un écart est nul.\n",
         1},
        {"provenance_cassee", provenance_cassee,
         "diagnostic ÉCHEC   conférence : Modèle de conférence invalide : « entrainement » doit donner « conferences », "
         "« plans » et « date ».\n",
         1},
    };
    for (const auto& c : cas) {
        const fs::path f = dir / (c.nom + ".json");
        // The "absent" case has no content, so its file is never created and the path given to the
        // check leads nowhere.
        if (c.contenu) std::ofstream(f) << c.contenu->dump();
        std::string attendu = c.attendu;
        // The path is known only at run time, since it lies in the temporary directory. Some
        // messages do not quote it, hence the test for npos before replacing the two characters of
        // the marker.
        if (auto p = attendu.find("%s"); p != std::string::npos) attendu.replace(p, 2, f.string());
        std::ostringstream out;
        EXPECT_EQ(diagnostic({}, out, {{"composant", [] {}}}, {}, {verification_de(f)}), c.statut) << c.nom;
        EXPECT_EQ(out.str(),
                  "diagnostic OK      composant\n" + attendu + "diagnostic échecs=" + std::to_string(c.statut) + "\n")
            << c.nom;
    }
}

// A failing component must not stop the model check. Both failures are printed and counted, yet
// the return value stays 1: it says that something failed, while the last line says how many.
TEST(DiagnosticConference, RunsEvenWhenAComponentFailedAndCountsWithIt) {
    test::TempDir dir("vireline_diag_conf_");
    std::ostringstream out;
    const auto cassee = [] { throw std::runtime_error("absent"); };
    EXPECT_EQ(diagnostic({"clip.mp4"}, out, {{"cassé", cassee}}, {}, {verification_de(dir / "absent.json")}), 1);
    EXPECT_EQ(out.str(),
              "diagnostic ÉCHEC   cassé : absent\n"
              "diagnostic ÉCHEC   conférence : Modèle de conférence introuvable : " +
                  (dir / "absent.json").string() + "\ndiagnostic échecs=2\n");
}

// Runs the real program, so the output also depends on the components of the machine. The test
// therefore searches for the conference lines instead of comparing everything, and ignores the
// exit status.
TEST(DiagnosticConference, TheExecutableChecksTheShippedModel) {
    // Components may fail in this build's environment; the conference lines come all the same.
    std::ifstream in(ostravel::conference::chemin_modele_conference());
    // The expected size comes from the shipped file itself, so a retrained model with more labels
    // needs no change here.
    const json livre = json::parse(in);
    ostravel::fondation::RunOptions options;
    const auto r = ostravel::fondation::run({test::vireline_exe().string(), "--diagnostic"}, options);
    // Both streams are joined so that the search does not depend on which one carries the lines.
    const std::string sortie = r.stdout_text + r.stderr_text;
    const std::string ligne =
        "diagnostic conférence : modèle livré, " + std::to_string(livre["moyenne"].size()) + " mesures, ";
    const auto debut = sortie.find(ligne);
    // Stops here when the prefix is missing, because the position is used in the arithmetic below.
    ASSERT_NE(debut, std::string::npos) << sortie;
    // Keeps what follows the prefix up to the end of its line. With the prefix at 100, 50 bytes
    // long, and the newline at 156, the length is 156 - 100 - 50 = 6, as for "B-roll".
    const std::string classe = sortie.substr(debut + ligne.size(), sortie.find('\n', debut) - debut - ligne.size());
    // The winning class depends on the trained weights, so any of the four names is accepted.
    EXPECT_TRUE(classe == "scene" || classe == "Public assis" || classe == "Public debout" || classe == "B-roll")
        << classe;
    // The executable reads the model shipped with the sources, as this test does.
    EXPECT_NE(sortie.find("diagnostic conférence : lu dans " +
                          ostravel::conference::chemin_modele_conference().string() + ","),
              std::string::npos)
        << sortie;
}

}  // namespace
}  // namespace vireline::app
