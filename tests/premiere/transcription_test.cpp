// The Premiere export with transcription on: each speech clip transcribed once (the replaying
// stand-in engine), the document beside the speeches, a marker at each sentence of the speech
// plans in the sequence read back, progress per clip; a failing recogniser leaves the export
// whole and says so.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "app/monter_premiere_page.h"
#include "ostravel/parole/document.h"
#include "ostravel/parole/moteur_du_processus.h"
#include "premiere/lecture_xmeml.h"
#include "support/media.h"
#include "support/moteur_parole_rejoue.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::premiere {
namespace {

namespace fs = std::filesystem;
using parole::ConstructeurInstalle;
using test::copy_to;

// The duration in tenths goes into the file name, so 2.0 s gives pt_son_20.mov and 4.0 s gives
// pt_son_40.mov. Durations that agree down to the tenth would share one name.
fs::path clip_son(double secondes) {
    return test::generated_media("pt_son_" + std::to_string(static_cast<int>(secondes * 10)) + ".mov",
                                 {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=48000", "-t", std::to_string(secondes), "-c:v",
                                  "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest"});
}
// There is no audio input here, so the file has no sound stream at all. The "aucune piste son"
// remark checked below depends on that.
fs::path clip_muet() {
    return test::generated_media("pt_muet.mp4", {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=2", "-c:v",
                                                 "libx264", "-preset", "ultrafast"});
}

// Longer than 60 characters on purpose, so that the marker name has to be cut while its comment
// stays whole. It is spliced unescaped into a JSON string below, so it must not contain a double
// quote or a backslash.
const std::string LONGUE = "Merci à vous tous d'être venus de si loin pour partager cette journée avec nous deux.";

// A wedding: the town hall, then the speeches (a 4 s speech with sound, one clip without sound).
struct Noces {
    // Members are initialised in declaration order: racine must come before r, and r before
    // discours, because each path is built from the previous one.
    test::TempDir racine{"vireline_premiere_parole_"};
    fs::path r = racine / "Noces";
    fs::path discours = r / "02 - Discours";
    Noces() {
        copy_to(clip_son(2.0), r / "01 - Mairie" / "m.mov");
        copy_to(clip_son(4.0), discours / "d.mov");
        copy_to(clip_muet(), discours / "e.mp4");
    }
};

// The recorded rush lasts 4.0 s, like d.mov. The raw literal is closed and reopened around LONGUE,
// so the engine's text and the expected marker comment come from the same constant.
std::unique_ptr<parole::MoteurParole> moteur_rejoue() {
    return std::make_unique<test::MoteurParoleRejoue>(nlohmann::json::parse(R"({"rushes": [{"duree_s": 4.0,
        "langue": "fr", "segments": [
            {"texte": "Bonjour à tous.", "debut_s": 0.52, "fin_s": 1.4},
            {"texte": ")" + LONGUE + R"(", "debut_s": 2.0, "fin_s": 3.6}]}]})"));
}

TEST(PremiereTranscription, SentenceMarkersTheDocumentAndOneProgressLinePerClip) {
    Noces noces;
    ConstructeurInstalle rejoue(moteur_rejoue);
    std::vector<std::string> lignes;
    const auto resume = app::monter_pour_premiere(
        noces.r, {{"transcrire", true}, {"calques", false}}, [&](int fait, int total, const std::string& texte) {
            // The callback also receives texts that do not start with "Transcription", so only the
            // lines of this stage are kept for the exact comparison.
            if (texte.starts_with("Transcription"))
                lignes.push_back(std::to_string(fait) + "/" + std::to_string(total) + " " + texte);
        });
    // The total is 2, not 3: the town hall clip is outside the speeches and is not transcribed,
    // while the silent clip still takes a step.
    EXPECT_EQ(lignes, (std::vector<std::string>{"1/2 Transcription des prises de parole (1)",
                                                "2/2 Transcription des prises de parole (2)"}));
    // The silent clip counts as handled, although both sentences come from d.mov.
    EXPECT_EQ(resume["transcrits"], 2);
    EXPECT_EQ(resume["phrases"], 2);
    EXPECT_EQ(resume["marqueurs"], 2) << "section markers only";
    EXPECT_EQ(resume["document"], (noces.discours / parole::DOCUMENT).string());
    EXPECT_EQ(resume["remarques"],
              nlohmann::json::array({"e.mp4 : pas de transcription, le fichier n'a aucune piste son."}));
    const std::string texte = test::read_file(noces.discours / parole::DOCUMENT);
    // Times are written to a tenth of a second: 0.52 s appears as 00.5.
    EXPECT_NE(texte.find("== d.mov ==\n[00:00.5 → 00:01.4] Bonjour à tous.\n"), std::string::npos) << texte;
    EXPECT_NE(texte.find("== e.mp4 ==\n(aucune parole) : le fichier n'a aucune piste son\n"), std::string::npos)
        << texte;

    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(resume["fichier"].get<std::string>().c_str()));
    const auto sequence = test::lire_sequences(document).at(0);
    // Sentence times are relative to the clip, so the expected markers need the frame where d.mov
    // starts in the sequence. The -1 stays if no plan uses d.mov, and the assertion after the loop
    // then stops the test.
    std::int64_t debut_d = -1;
    for (const auto& plan : sequence.plans)
        if (fs::path(plan.chemin).filename() == "d.mov") debut_d = plan.debut;
    ASSERT_GE(debut_d, 0);
    // Section markers and sentence markers, in frame order: 0.52 s → 13 frames, 2.0 s → 50.
    std::vector<std::tuple<std::int64_t, std::string, std::string>> lus;
    for (const auto& m : sequence.marqueurs) lus.emplace_back(m.image, m.nom, m.commentaire);
    // 60 characters, not 60 bytes: "à" and "ê" count once.
    const std::string nom_coupe = "Merci à vous tous d'être venus de si loin pour partager cett";
    // Two section markers plus two sentence markers, whereas the summary's "marqueurs" counts just
    // the first two.
    ASSERT_EQ(lus.size(), 4u);
    EXPECT_EQ(lus[0], std::make_tuple(std::int64_t{0}, std::string("01 - Mairie"), std::string()));
    EXPECT_EQ(std::get<1>(lus[1]), "02 - Discours");
    // At 15 characters this sentence is under the limit, so name and comment are identical.
    EXPECT_EQ(lus[2], std::make_tuple(debut_d + 13, std::string("Bonjour à tous."), std::string("Bonjour à tous.")));
    EXPECT_EQ(std::get<0>(lus[3]), debut_d + 50);
    EXPECT_EQ(std::get<1>(lus[3]), nom_coupe);
    EXPECT_EQ(std::get<2>(lus[3]), LONGUE);
    EXPECT_EQ(test::erreurs_schema(resume["fichier"].get<std::string>()), "");
}

TEST(PremiereTranscription, OffItTranscribesNothingAndAFailingRecogniserLeavesTheExportWhole) {
    Noces noces;
    {
        bool construit = false;
        // The flag shows whether the engine was ever built: with "transcrire" left out, the export
        // must not even call the constructor. The block ends this installation before the next one
        // is made.
        ConstructeurInstalle surveille([&]() -> std::unique_ptr<parole::MoteurParole> {
            construit = true;
            return moteur_rejoue();
        });
        const auto resume = app::monter_pour_premiere(noces.r, {{"calques", false}}, {});
        EXPECT_FALSE(construit);
        EXPECT_EQ(resume["transcrits"], 0);
        EXPECT_EQ(resume["document"], "");
        // This also proves that the first export left no document behind, so the same check at the
        // end of the test speaks for the second export alone.
        EXPECT_FALSE(fs::exists(noces.discours / parole::DOCUMENT));
    }
    // The failure comes while the engine is being built, before any clip can be transcribed.
    ConstructeurInstalle absent(
        []() -> std::unique_ptr<parole::MoteurParole> { throw std::runtime_error("Le modèle « medium » est absent"); });
    const auto resume = app::monter_pour_premiere(noces.r, {{"transcrire", true}, {"calques", false}}, {});
    EXPECT_TRUE(fs::is_regular_file(resume["fichier"].get<std::string>()));
    // All three clips are still placed, speeches included.
    EXPECT_EQ(resume["clips"], 3);
    EXPECT_EQ(resume["transcrits"], 0);
    EXPECT_EQ(resume["phrases"], 0);
    EXPECT_EQ(resume["document"], "");
    // The remark is a fixed prefix, the exception's own message and a final full stop.
    EXPECT_EQ(resume["remarques"],
              nlohmann::json::array({"Transcription non faite : Le modèle « medium » est absent."}));
    EXPECT_FALSE(fs::exists(noces.discours / parole::DOCUMENT));
}

}  // namespace
}  // namespace vireline::ostravel::premiere
