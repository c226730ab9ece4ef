// Which image reader a process uses, and what the analysis and the diagnostic make of it.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "app/diagnostic.h"
#include "derush/analyse.h"
#include "derush/contenu_ligne.h"
#include "derush/csv.h"
#include "derush/rapport.h"
#include "ostravel/metadonnees.h"
#include "ostravel/vision/lecteur_opencv.h"
#include "ostravel/vision/moteur.h"
#include "support/lancer_vireline.h"
#include "support/lecteur_scripte.h"
#include "support/modeles_essai.h"
#include "support_contenu.h"

namespace vireline {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ostravel::vision::LecteurInstalle;
using test::LecteurScripte;
namespace vision = ostravel::vision;

// Sets (or clears) an environment variable for one scope.
class Variable {
public:
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may no longer be valid once the environment changes. A null valeur removes the variable,
    // which is not the same as setting it to an empty string.
    Variable(const char* nom, std::optional<std::string> valeur) : nom_(nom) {
        if (const char* v = std::getenv(nom)) ancienne_ = v;
        if (valeur) ::setenv(nom, valeur->c_str(), 1);
        else ::unsetenv(nom);
    }
    // Puts back what the constructor found: a variable that did not exist is unset again rather
    // than left empty. Two objects on the same name must be destroyed in reverse order of
    // creation, which block scope guarantees.
    ~Variable() {
        if (ancienne_) ::setenv(nom_, ancienne_->c_str(), 1);
        else ::unsetenv(nom_);
    }

private:
    // Only the pointer is kept, so the name passed in must outlive the object.
    const char* nom_;
    std::optional<std::string> ancienne_;
};

// Builds a new reader with no scripted clip on each call. It serves the tests where the presence
// of a reader matters more than its answers, and separate objects let them check by pointer which
// one is active.
std::shared_ptr<LecteurScripte> lecteur_vide() {
    return std::make_shared<LecteurScripte>(json{{"clips", json::object()}});
}

// This binary's model cache is empty and nothing answers at the download address
// (modeles_absents.cpp): the real back-end compiled in fails to load, as on a machine that never
// fetched its models. The same back-end on the models of ../shared/models is read by the
// children below and by test_visages.
const char* const MOTEUR_REEL = "OpenCV DNN (YuNet, YOLOX)";

// Goes through the sources of a reader in one process: none, one installed, a second installed
// over it, none again, then a script named by the environment. The script variable is cleared
// first, since an inherited value would make a reader available from the start.
TEST(MoteurVision, RealBackEndWithoutItsModelsLeavesNoReaderUnlessOneIsInstalledOrScripted) {
    Variable sans_script(test::VARIABLE_SCRIPT, std::nullopt);
    ASSERT_EQ(vision::moteurs_reels().size(), 1u);
    EXPECT_EQ(vision::moteurs_reels()[0].nom, MOTEUR_REEL);
    EXPECT_FALSE(vision::disponible());
    EXPECT_EQ(vision::lecteur_actif(), nullptr);
    // FAIL returns from the test body instead of throwing, so the catch below sees nothing but the
    // exception of lecteur_requis.
    try {
        vision::lecteur_requis();
        FAIL() << "no reader expected";
    } catch (const std::runtime_error& e) {
        // The back-end and why it did not load: the model it could not fetch.
        const std::string message = e.what();
        // Calling rfind with position 0 can match only at the start of the message, so a result of
        // 0 means that the message begins with this text.
        EXPECT_EQ(message.rfind(std::string("Lecture du contenu des images impossible : ") + MOTEUR_REEL +
                                    " : Téléchargement du modèle ",
                                0),
                  0u)
            << message;
        EXPECT_NE(message.find("127.0.0.1:9"), std::string::npos) << message;
    }
    {
        auto lecteur = lecteur_vide();
        // Installation is tied to scope and nests: destroying the inner LecteurInstalle must bring
        // back the reader of the outer one, not leave the process without any. The comparisons are
        // on pointers, so an equivalent but different reader would not pass.
        LecteurInstalle installe(lecteur);
        EXPECT_TRUE(vision::disponible());
        EXPECT_EQ(vision::lecteur_actif(), lecteur);
        {
            auto autre = lecteur_vide();
            LecteurInstalle dessus(autre);
            EXPECT_EQ(vision::lecteur_actif(), autre);
        }
        EXPECT_EQ(vision::lecteur_actif(), lecteur);
    }
    // With both installers gone the process is back to its first state, which also shows that the
    // failed load at the top did not change what later calls see.
    EXPECT_FALSE(vision::disponible());

    test::TempDir dossier;
    const fs::path script = dossier / "script.json";
    // The outer star stands for any clip and the inner one for any moment of it, so the request
    // below is answered although neither its path nor its time is written in the script.
    test::write_file(script, R"({"clips": {"*": {"*": {"humains": [0.9]}}}})");
    // The variable is set after several lookups have already been made, so the choice of reader
    // must not be frozen at the first one. On exit this object unsets the variable, then
    // sans_script restores the value from before the test.
    Variable avec_script(test::VARIABLE_SCRIPT, script.string());
    EXPECT_TRUE(vision::disponible());
    // This test creates neither x.jpg nor the clip: the scripted reader answers from the JSON
    // without opening them.
    auto obs = vision::lecteur_actif()->lire({"x.jpg", "/a/b.mp4", 1.0}, {{vision::Requete::humains}, 0});
    ASSERT_TRUE(obs.has_value());
    EXPECT_EQ(obs->humains.size(), 1u);
}

// A script that is named but cannot be parsed is an error, not the same as no script: no reader is
// offered, and the exception has to name the file so that the user can find it.
TEST(MoteurVision, BrokenScriptMakesTheReaderUnavailableWithItsReason) {
    test::TempDir dossier;
    const fs::path script = dossier / "casse.json";
    test::write_file(script, "{pas du json");
    Variable avec_script(test::VARIABLE_SCRIPT, script.string());
    EXPECT_FALSE(vision::disponible());
    try {
        vision::lecteur_requis();
        FAIL() << "no reader expected";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("casse.json"), std::string::npos) << e.what();
    }
}

// Returns a reference into the vector received, so the caller must keep that vector in a variable;
// passing a temporary would leave the reference dangling. An unknown name throws, which fails the
// test with the name in the message.
const app::ComposantDiagnostic& composant(const std::vector<app::ComposantDiagnostic>& composants,
                                          const std::string& nom) {
    auto it = std::find_if(composants.begin(), composants.end(), [&](const auto& c) { return c.nom == nom; });
    if (it == composants.end()) throw std::runtime_error("pas de composant « " + nom + " »");
    return *it;
}

TEST(Diagnostic, ImageContentComponentFailsWithItsReasonWithoutModels) {
    Variable sans_script(test::VARIABLE_SCRIPT, std::nullopt);
    const auto composants = app::composants_diagnostic();
    // The same component is loaded twice, before and after a reader is installed. The list is
    // built only once, so charger has to look for the reader when it is called, not when the list
    // is made.
    const auto& lecture = composant(composants, "lecture du contenu des images");
    try {
        lecture.charger();
        FAIL() << "no model on this machine";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(
            std::string(e.what()).rfind(std::string("Lecture du contenu des images impossible : ") + MOTEUR_REEL, 0),
            0u)
            << e.what();
    }
    LecteurInstalle installe(lecteur_vide());
    EXPECT_NO_THROW(lecture.charger());
}

// What the executable says of the image reading and of the body pose, with and without the
// models: the real back-end loads in a fresh process each time.
TEST(Diagnostic, TheExecutableSaysWhichContentReadingWorksHere) {
    test::TempDir avec, sans;
    // Only the first folder receives substitute models. The second stays empty, and the two
    // children differ in nothing but the folder they are given.
    test::semer_modeles_substituts(test::cache_modeles_sous(avec.path()));
    // This line is expected even when the models load: the reader then works but has neither pose
    // nor eye landmarks, so it is reported as absent with both reasons joined. Without any reader
    // the reason is a different one, as the second case shows.
    const std::string pose_absente =
        "diagnostic ABSENT  pose du corps et repères des yeux : " + std::string(vision::SANS_POSE) + " ; " +
        vision::SANS_REPERES + "\n";
    struct Cas {
        // A reference, so the two temporary folders must be declared before the table and outlive
        // it.
        const test::TempDir& support;
        // Searched for as a substring. The success text ends with a newline and so rules out any
        // trailing reason, while the failure text stops where the details of the download begin.
        std::string lecture;  // the image-reading line
        std::string pose;     // the body-pose line
        std::string visages;  // the face models' line: OK only when they load
    } cas[] = {
        {avec, "diagnostic OK      lecture du contenu des images\n", pose_absente,
         "diagnostic OK      visages (détection et empreintes)\n"},
        {sans,
         std::string("diagnostic ÉCHEC   lecture du contenu des images : Lecture du contenu des images impossible : ") +
             MOTEUR_REEL + " : Téléchargement du modèle ",
         "diagnostic ABSENT  pose du corps et repères des yeux : aucun lecteur d'images : ni bras levés ni yeux fermés\n",
         "diagnostic ÉCHEC   visages (détection et empreintes) : Téléchargement du modèle "},
    };
    for (const Cas& c : cas) {
        const auto r =
            test::lancer_vireline({"--diagnostic"}, c.support.path(), test::environnement_modeles(c.support.path()));
        const std::string sortie = r.stdout_text;
        EXPECT_NE(sortie.find(c.lecture), std::string::npos) << sortie;
        EXPECT_NE(sortie.find(c.pose), std::string::npos) << sortie;
        EXPECT_NE(sortie.find(c.visages), std::string::npos) << sortie;
        // The missing pose is said, never counted as a failure.
        EXPECT_EQ(sortie.find("ÉCHEC   pose"), std::string::npos) << sortie;
    }
}

// Absence has its own exception type, ComposantAbsent, which the diagnostic treats differently
// from an ordinary failure. The first half checks who throws it, the second what the report does
// with it.
TEST(Diagnostic, PoseAndLandmarksLineSaysWhatTheReaderLacks) {
    EXPECT_NO_THROW(app::verifier_pose_et_reperes(lecteur_vide()));  // the replaying reader answers every request
    try {
        app::verifier_pose_et_reperes(nullptr);
        FAIL() << "no reader";
    } catch (const app::ComposantAbsent& e) {
        EXPECT_EQ(std::string(e.what()), "aucun lecteur d'images : ni bras levés ni yeux fermés");
    }
    std::ostringstream out;
    const std::vector<app::ComposantDiagnostic> composants = {
        {"pose", [] { throw app::ComposantAbsent("pas de modèle"); }},
        {"autre", [] {}},
    };
    // A component that throws ComposantAbsent gets its line and the run goes on to the next one.
    // It adds nothing to the failure count, so the result is 0 and the last line says échecs=0.
    EXPECT_EQ(app::diagnostic({}, out, composants, {}), 0);
    EXPECT_EQ(out.str(), "diagnostic ABSENT  pose : pas de modèle\ndiagnostic OK      autre\ndiagnostic échecs=0\n");
}

// The same row is filled three times without being reset, so copier_contenu must overwrite each
// value checked here, including those left by the call before.
TEST(LigneContenu, RatiosOfTheRow) {
    ostravel::contenu::Contenu c;
    c.images = 3;
    c.images_sourire = 2;
    c.images_regard = 1;
    // The eye pass has its own number of frames: 2 closed out of 8 gives 0.25, whereas dividing by
    // the 3 analysed frames would give 0.67.
    c.images_yeux = 8;
    c.images_yeux_fermes = 2;
    c.personnes_max = 4;
    c.images_avec_personnes = 1;
    c.visage_taille = 0.3;
    c.bras_leves = 2;
    // Both values are exact in float and in double, so the row's vector of doubles can be compared
    // with plain equality.
    c.empreinte = {0.5f, -1.0f};
    c.date = 1.7e9;
    c.camera = "GH5";
    derush::LigneAnalyse row;
    derush::copier_contenu(row, c);
    EXPECT_DOUBLE_EQ(*row.yeux_fermes, 0.25);  // over the eye pass, not the 3 frames
    EXPECT_DOUBLE_EQ(*row.sourires, 2.0 / 3);
    EXPECT_DOUBLE_EQ(*row.regards, 1.0 / 3);
    EXPECT_EQ(row.personnes, 4);
    EXPECT_EQ(row.silhouettes, true);
    EXPECT_EQ(row.bras_leves, 2);
    EXPECT_EQ(row.visage, 0.3);
    EXPECT_EQ(row.empreinte, (std::vector<double>{0.5, -1.0}));
    EXPECT_EQ(row.date, 1.7e9);
    EXPECT_EQ(row.camera, "GH5");
    EXPECT_EQ(row.note_contenu, ostravel::contenu::note_contenu(c));

    // Without an eye pass the closed eyes are divided by the analysed frames instead, here 2 out
    // of 3.
    c.images_yeux = 0;
    derush::copier_contenu(row, c);
    EXPECT_DOUBLE_EQ(*row.yeux_fermes, 2.0 / 3);
    // With no analysed frame the ratios must come out as 0 rather than as a division by zero, and
    // the date of the first copy must be cleared, not kept.
    c = {};
    derush::copier_contenu(row, c);
    EXPECT_EQ(row.sourires, 0.0);
    EXPECT_EQ(row.regards, 0.0);
    EXPECT_EQ(row.yeux_fermes, 0.0);
    EXPECT_EQ(row.silhouettes, false);
    EXPECT_FALSE(row.date.has_value());
}

TEST(LigneContenu, NoReaderLeavesTheRowUntouchedAndAFailureIsRecorded) {
    Variable sans_script(test::VARIABLE_SCRIPT, std::nullopt);
    // A precondition of the comparison below: with a reader present, lire_contenu would read the
    // clip and fill the row.
    ASSERT_FALSE(vision::disponible());  // the real back-end has no model here
    derush::LigneAnalyse row;
    row.path = test::clip_12s().string();
    row.duration = 12.0;
    derush::lire_contenu(row);
    // Comparing the JSON of the whole row with that of a row holding just a path and a duration
    // catches any field written by mistake, not only the ones a test would think to list.
    EXPECT_EQ(derush::ligne_en_json(row), derush::ligne_en_json(derush::LigneAnalyse{row.path, 12.0}));

    // A reading that cannot even make its temporary folder fails as a whole.
    LecteurInstalle installe(lecteur_vide());
    test::TempDir dossier;
    // The folder named here is never created, so making a temporary folder inside it fails. The
    // object is declared last, so TMPDIR is restored before dossier is deleted.
    Variable tmp("TMPDIR", (dossier / "absent").string());
    derush::lire_contenu(row);
    ASSERT_TRUE(row.contenu_erreur.has_value());
    EXPECT_FALSE(row.contenu_erreur->empty());
    // The reason must fit on one line.
    EXPECT_EQ(row.contenu_erreur->find('\n'), std::string::npos);
    // A failed reading must not leave the row half filled: the error is set and these content
    // fields stay empty.
    EXPECT_FALSE(row.personnes || row.etiquettes || row.camera || row.note_contenu || row.date);
}

TEST(AnalyseAvecContenu, WorkersCopyTheContentKeysIntoTheRows) {
    test::TempDir dossier;
    // Both readable files are copies of the same generated clip. The different cameras expected
    // below can therefore come only from the file names, which must keep their form.
    const fs::path sony = test::copy_to(test::sharp_moving_clip(2.0), dossier / "C0001.mp4");
    const fs::path gopro = test::copy_to(test::sharp_moving_clip(2.0), dossier / "GX010002.mp4");
    const fs::path illisible = dossier / "P1000003.mp4";
    test::write_file(illisible, "abîmé");

    json sourire = test::visage_script(0.4, 0.2, 0.3);
    sourire["expressions"] = {{"Smile", 0.9}, {"Neutral", 0.1}};
    sourire["qualite"] = 0.8;
    sourire["regard"] = "VNFaceGazeCamera";
    // One clip is keyed by its full path and the other by its bare file name, so both ways of
    // naming a clip in a script are exercised.
    const json script = {
        {"clips",
         {{sony.string(),
           {{"*",
             {{"humains", {0.9, 0.8}},
              {"etiquettes", {{"people", 0.7}}},
              {"visages", json::array({sourire})},
              {"corps", json::array({{{"right_hand_joint", {0.9, 0.9}}, {"right_shoulder_1_joint", {0.5, 0.9}}}})},
              {"empreinte", {0.25, 0.5}}}}}},
          {"GX010002.mp4", {{"*", {{"etiquettes", {{"beach", 0.6}}}}}}}}}};
    const fs::path fichier = dossier / "script.json";
    test::write_file(fichier, script.dump());
    // The script travels through the environment because the reading happens in worker processes,
    // which a LecteurInstalle in this process would not reach.
    Variable avec_script(test::VARIABLE_SCRIPT, fichier.string());

    std::ostringstream console;
    derush::OptionsAnalyse options;
    options.console = &console;
    auto rows = derush::analyze_all({sony.string(), gopro.string(), illisible.string()}, 2, {}, options);
    ASSERT_EQ(rows.size(), 3u);
    // Rows are looked up by file name, so the checks do not depend on the order in which the
    // workers finish.
    std::map<std::string, derush::LigneAnalyse> par_nom;
    for (const auto& r : rows) par_nom[fs::path(r.path).filename().string()] = r;

    const auto& s = par_nom.at("C0001.mp4");
    ASSERT_TRUE(s.error.empty()) << s.error;
    EXPECT_EQ(s.personnes, 2);
    EXPECT_EQ(s.silhouettes, true);
    ASSERT_TRUE(s.etiquettes.has_value());
    ASSERT_EQ(s.etiquettes->size(), 1u);
    EXPECT_NEAR(s.etiquettes->at("people"), 0.7, 1e-12);  // mean of three frames
    EXPECT_EQ(s.camera, "Sony");
    EXPECT_EQ(s.drone, false);
    EXPECT_EQ(s.face_camera, false);  // 2 s: too short for the confirmation
    EXPECT_EQ(s.visage, 0.3);
    // The scripted face smiles on each sampled frame: Smile at 0.9 beats Neutral at 0.1, so the
    // ratio is 1.
    EXPECT_EQ(s.sourires, 1.0);
    EXPECT_EQ(s.regards, 1.0);
    EXPECT_EQ(s.yeux_fermes, 0.0);
    EXPECT_EQ(s.bras_leves, 1);
    EXPECT_EQ(s.empreinte, (std::vector<double>{0.25, 0.5}));
    EXPECT_DOUBLE_EQ(*s.note_contenu, 0.95);  // 0.45 + 0.25 × 0.8 + 0.2 + 0.1
    EXPECT_TRUE(s.date.has_value());
    // Which tag gave the date crosses the worker boundary with it.
    ASSERT_TRUE(s.source_date.has_value());
    EXPECT_TRUE(*s.source_date == ostravel::SOURCE_DATE_CONTENEUR || *s.source_date == ostravel::SOURCE_DATE_FICHIER)
        << *s.source_date;
    EXPECT_FALSE(s.contenu_erreur.has_value());

    const auto& g = par_nom.at("GX010002.mp4");
    EXPECT_EQ(g.camera, "GoPro");
    ASSERT_TRUE(g.etiquettes.has_value());
    EXPECT_NEAR(g.etiquettes->at("beach"), 0.6, 1e-12);
    EXPECT_EQ(g.personnes, 0);
    EXPECT_EQ(g.silhouettes, false);
    // People and faces are both missing from this clip's script, and a clip without a face scores
    // 0 whatever its labels.
    EXPECT_EQ(g.note_contenu, 0.0);
    EXPECT_EQ(g.empreinte, std::vector<double>{});

    // An unreadable clip is not scored, so its content is never read.
    const auto& p = par_nom.at("P1000003.mp4");
    EXPECT_FALSE(p.error.empty());
    EXPECT_FALSE(p.etiquettes || p.camera || p.contenu_erreur);

    // The report's content columns (12 to 18), then the date's source (20).
    std::map<std::string, std::vector<std::string>> rapport;
    std::map<std::string, std::string> sources;
    const std::string texte = derush::texte_rapport(dossier.path(), rows);
    for (const auto& enregistrement : derush::csv::lire(texte.substr(3), ';')) {
        ASSERT_EQ(enregistrement.size(), 22u);
        // The end iterator is exclusive, so offsets 11 to 18 give the seven cells of columns 12 to
        // 18, and index 19 is column 20. Adding a column before them shifts these offsets and the
        // size asserted above.
        rapport[enregistrement[0]] = std::vector<std::string>(enregistrement.begin() + 11, enregistrement.begin() + 18);
        sources[enregistrement[0]] = enregistrement[19];
    }
    EXPECT_EQ(rapport.at("C0001.mp4"),
              (std::vector<std::string>{"Sony", "0,950", "0,300", "1,00", "1,00", "0,00", "1"}));
    EXPECT_EQ(rapport.at("GX010002.mp4"),
              (std::vector<std::string>{"GoPro", "0,000", "0,000", "0,00", "0,00", "0,00", ""}));
    // The number columns of a clip that was never read show the same zeros as those of a clip read
    // with nobody in it. In these seven cells only the empty camera tells the two apart.
    EXPECT_EQ(rapport.at("P1000003.mp4"), (std::vector<std::string>{"", "0,000", "0,000", "0,00", "0,00", "0,00", ""}));
    EXPECT_EQ(sources.at("C0001.mp4"), *s.source_date);
    EXPECT_EQ(sources.at("P1000003.mp4"), "");
}

}  // namespace
}  // namespace vireline
