// The transcription document and the sentence markers, and the assembly's transcription step
// with a replaying recogniser: positions in the rush come from the file's first frame, not its
// start timecode.
#include <gtest/gtest.h>

#include "ostravel/montage/etapes_externes.h"
#include "ostravel/parole/document.h"
#include "ostravel/parole/marqueurs.h"
#include "ostravel/parole/moteur_du_processus.h"
#include "ostravel/resolve/simulateur.h"
#include "support/media.h"
#include "support/moteur_parole_rejoue.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::parole {
namespace {

namespace fs = std::filesystem;

TEST(TranscriptionDocument, ClipsInOrderWithTheirSentencesOrNoSpeechAndItsReason) {
    test::TempDir dossier;
    // An older document is already in the folder: the exact comparison below fails if the new text
    // is appended to it instead of replacing it.
    test::write_file(dossier / DOCUMENT, "ancien document");
    const std::vector<ClipTranscrit> clips = {
        {"/rushes/P1.MOV", {"fr", {{1.0, 3.2, "Bonjour.", {}}, {83.46, 85.0, "Merci à tous.", {}}}, std::nullopt}},
        {"/rushes/P2.MOV", {"fr", {}, std::nullopt}},
        {"/rushes/P3.MOV", {"auto", {}, std::string("le fichier n'a aucune piste son")}},
    };
    const fs::path chemin = ecrire(dossier.path(), clips);
    EXPECT_EQ(chemin, dossier / "Transcription face caméra.txt");
    // Times are rounded to a tenth of a second: 83.46 s is one minute and 23.46 s, written
    // 01:23.5. A clip without sentences keeps its heading, and the reason follows the colon only
    // when there is one.
    EXPECT_EQ(test::read_file(chemin),
              "Discours et prises de parole — de quoi choisir la voix off.\n"
              "Minutage : position dans le rush (minutes:secondes).\n"
              "\n"
              "== P1.MOV ==\n"
              "[00:01.0 → 00:03.2] Bonjour.\n"
              "[01:23.5 → 01:25.0] Merci à tous.\n"
              "\n"
              "== P2.MOV ==\n"
              "(aucune parole)\n"
              "\n"
              "== P3.MOV ==\n"
              "(aucune parole) : le fichier n'a aucune piste son\n"
              "\n");
}

// 4 s at 25 fps stamped 10:00:00:00: a start timecode that must not shift anything.
fs::path clip_horodate() {
    // Taken as a position, the timecode would push each sentence 36000 s, or 900000 frames, past
    // the start of the file. The sine gives the clip an audio track, without which it would be
    // left untranscribed.
    return test::generated_media("parole_tc_4s.mov",
                                 {"-f",      "lavfi",     "-i",        "testsrc2=size=96x64:rate=25",
                                  "-f",      "lavfi",     "-i",        "sine=frequency=440:sample_rate=48000",
                                  "-t",      "4",         "-c:v",      "libx264",
                                  "-preset", "ultrafast", "-pix_fmt",  "yuv420p",
                                  "-c:a",    "aac",       "-timecode", "10:00:00:00"});
}

struct Marqueur {
    std::int64_t image;
    std::string nom, note, couleur;
    // Compares all four fields, so a whole list of markers can be checked with one EXPECT_EQ.
    bool operator==(const Marqueur&) const = default;
};

// Reads the markers back from the timeline, sorted by frame so that the expected lists do not
// depend on the order in which GetMarkers gives them.
std::vector<Marqueur> marqueurs(const resolve::Timeline& timeline) {
    std::vector<Marqueur> out;
    for (const auto& [cle, v] : timeline.GetMarkers()) {
        out.push_back({std::get<std::int64_t>(cle), v["name"].texte(), v["note"].texte(), v["color"].texte()});
    }
    std::sort(out.begin(), out.end(), [](const Marqueur& a, const Marqueur& b) { return a.image < b.image; });
    return out;
}

class MarqueursPhrases : public ::testing::Test {
protected:
    // Runs before each test, so each one starts with a new simulator and a timeline without the
    // markers of another test.
    void SetUp() override {
        resolve::Simulateur::Scenario scenario;
        scenario.cadence = 25;
        scenario.fichiers = {clip_horodate()};
        // Seconds 1 to 3 of the rush, placed at the timeline's start.
        scenario.plans = {{0, 25, 75, std::nullopt, std::nullopt, std::nullopt}};
        timeline_ = simulateur_.installer(scenario);
        // Tracks are numbered from 1 in Resolve's scripting interface, while the returned list
        // starts at 0; at() throws if nothing was placed.
        item_ = timeline_.GetItemListInTrack("video", 1).at(0);
    }
    resolve::Simulateur simulateur_;
    resolve::Timeline timeline_;
    resolve::TimelineItem item_;
};

TEST_F(MarqueursPhrases, SentencesStartingInsideThePlacedPartOfTheRush) {
    const std::string longue = "Une phrase bien plus longue que soixante caractères, coupée dans le nom du marqueur.";
    const std::vector<ClipTranscrit> clips = {{clip_horodate(),
                                               {"fr",
                                                {{0.5, 1.2, "Avant l'entrée.", {}},
                                                 {1.0, 1.4, "À l'entrée.", {}},
                                                 {1.5, 2.9, longue, {}},
                                                 {3.0, 3.5, "À la sortie.", {}}},
                                                std::nullopt}}};
    // The placed part runs from 1.0 s, included, to 3.0 s, excluded, and the start of a sentence
    // decides: 0.5 and 3.0 are out, 1.0 and 1.5 are in. A sentence that begins earlier gets no
    // marker even if it runs up to the entry.
    EXPECT_EQ(marquer(timeline_, {item_}, clips, 25.0), 2);
    // 1.5 s is 0.5 s after the entry: 12.5 frames, halves to even.
    const std::vector<Marqueur> attendus = {
        {0, "À l'entrée.", "À l'entrée.", "Lavender"},
        {12, "Une phrase bien plus longue que soixante caractères, coupée ", longue, "Lavender"},
    };
    // The name stops after 60 characters, counted as characters and not bytes, since two of them
    // are accented and take two bytes each in UTF-8. The note keeps the whole sentence.
    EXPECT_EQ(marqueurs(timeline_), attendus);
    // Again: Resolve refuses a second marker on a frame, none is counted.
    EXPECT_EQ(marquer(timeline_, {item_}, clips, 25.0), 0);
    // A clip that was not transcribed gets nothing.
    EXPECT_EQ(marquer(timeline_, {item_}, {{"/ailleurs.mov", {"fr", {{1.0, 2.0, "x", {}}}, std::nullopt}}}, 25.0), 0);
}

TEST_F(MarqueursPhrases, TheAssemblyStepTranscribesOnceWritesTheDocumentAndSkipsAClipWithoutSound) {
    const fs::path muet =
        test::generated_media("parole_muet_2s.mov", {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-t", "2",
                                                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    test::TempDir dossier;
    // Replaces the real recogniser with fixed answers. The first segment has only timed words, so
    // its text and its limits, 1.0 to 2.2 s, have to be built from them; the second gives both
    // directly.
    ConstructeurInstalle rejoue([] {
        return std::make_unique<test::MoteurParoleRejoue>(nlohmann::json::parse(R"({"langue": "fr", "segments": [
            {"mots": [[1.0, 1.3, "Bonjour"], [1.3, 1.8, "à"], [1.8, 2.2, "tous."]]},
            {"texte": "Merci.", "debut_s": 2.5, "fin_s": 2.9}]})"));
    });
    montage::SectionPlacee discours;
    discours.section.nom = "08 - Discours";
    discours.section.dossier = dossier.path();
    // The same clip stands on both sides of the silent one, to show that a repeat is transcribed
    // and written once.
    discours.section.clips = {clip_horodate(), muet, clip_horodate()};
    // Ties the section to the item laid by SetUp; the markers checked at the end land on that
    // item.
    discours.poses.push_back({0, item_, item_.GetUniqueId(), item_.GetStart(), item_.GetDuration()});

    std::vector<std::string> lignes;
    const montage::Transcription t =
        montage::transcrire_paroles(timeline_, {discours}, [&](int fait, int total, const std::string& texte) {
            lignes.push_back(std::to_string(fait) + "/" + std::to_string(total) + " " + texte);
        });
    // One line before each distinct clip, the clip given twice counted once.
    EXPECT_EQ(lignes, (std::vector<std::string>{"1/2 Transcription des prises de parole (1/2)",
                                                "2/2 Transcription des prises de parole (2/2)"}));
    EXPECT_EQ(t.transcrits, 2);
    // Still two, although the clip that holds both sentences is listed twice in the section.
    EXPECT_EQ(t.phrases, 2);
    EXPECT_EQ(t.document, (dossier / DOCUMENT).string());
    const std::string nom_muet = muet.filename().string();
    // A clip without sound does not stop the step: it ends as one remark here and as a reason in
    // the document.
    EXPECT_EQ(t.remarques,
              std::vector<std::string>{nom_muet + " : pas de transcription, le fichier n'a aucune piste son."});
    const std::string texte = test::read_file(dossier / DOCUMENT);
    // One unbroken piece of text is searched for, which also proves that the two clips follow each
    // other in the section's order.
    EXPECT_NE(texte.find("== " + clip_horodate().filename().string() +
                         " ==\n[00:01.0 → 00:02.2] Bonjour à tous.\n[00:02.5 → 00:02.9] Merci.\n\n== " + nom_muet +
                         " ==\n(aucune parole) : le fichier n'a aucune piste son\n\n"),
              std::string::npos)
        << texte;
    const auto lus = marqueurs(timeline_);
    ASSERT_EQ(lus.size(), 2u);
    EXPECT_EQ(lus[0].image, 0);
    // The second sentence starts at 2.5 s in the rush and the item enters at 1.0 s: 1.5 × 25 =
    // 37.5 frames, and the half goes to the even 38.
    EXPECT_EQ(lus[1].image, 38);  // 1.5 s after the entry
}

}  // namespace
}  // namespace vireline::ostravel::parole

namespace vireline::ostravel::parole {
namespace {

TEST(Sentences, InventionsOutsideTheVoiceAndExactRepeatsAreDropped) {
    Transcription t;
    t.langue = "fr";
    t.voix = std::vector<PlageVoix>{{1.0, 3.0}, {10.0, 12.0}};
    // A segment is weighed by the share of it that lies inside a voice. The fourth has 0.05 s out
    // of 1.05 and goes; the last has 0.5 s out of 0.7 and stays, although it starts before the
    // voice does.
    t.segments = {
        {1.2, 2.5, " Bonjour à tous.", {{1.2, 1.6, " Bonjour"}, {1.6, 1.8, " "}, {1.8, 2.5, " à tous."}}},
        {2.6, 2.9, "Bonjour à tous.", {}},        // repeated word for word
        {5.0, 8.0, " Sous-titrage ST' 501", {}},  // on the silence between voices
        {2.95, 4.0, " Merci.", {}},               // 0.05 s of voice: not heard
        {9.8, 10.5, " Et maintenant…", {}},       // half inside a voice
    };
    const auto phrases = phrases_de(t);
    // An ASSERT, since both elements are read below. The texts come back without the leading blank
    // that the segments carry.
    ASSERT_EQ(phrases.size(), 2u);
    EXPECT_EQ(phrases[0].texte, "Bonjour à tous.");
    EXPECT_EQ(phrases[0].mots.size(), 2u);  // the blank word is left out
    EXPECT_EQ(phrases[1].texte, "Et maintenant…");

    t.voix.reset();  // an engine that did not listen for a voice: nothing dropped for it
    // Five segments less the repeat: that rule needs no voice ranges and still applies.
    EXPECT_EQ(phrases_de(t).size(), 4u);
}

}  // namespace
}  // namespace vireline::ostravel::parole

#include "app/diagnostic.h"

namespace vireline::ostravel::parole {
namespace {

// Runs the transcription check alone, three times on the same clip: with sentences, with none, and
// with an engine that cannot be built. The whole output is compared, so a change of wording or
// spacing in the diagnostic shows up here.
TEST(DiagnosticParole, TheTranscriptionLineWithTheFirstSentenceOrADash) {
    app::VerificationClip transcription;
    for (const auto& v : app::verifications_clip()) {
        if (v.nom == "transcription") transcription = v;
    }
    // Stops the test if no check bears that name: the default-made object would have an empty
    // function.
    ASSERT_TRUE(transcription.verifier);
    // A plain tone is enough, since the sentences come from the replayed engine and not from the
    // sound.
    const std::string clip =
        test::generated_media("parole_diag_2s.wav", {"-f", "lavfi", "-i", "sine=frequency=300", "-t", "2"}).string();
    {
        // Each block destroys its installed builder before the next one is made, so the three
        // cases do not mix.
        ConstructeurInstalle rejoue([] {
            return std::make_unique<test::MoteurParoleRejoue>(nlohmann::json::parse(
                R"({"segments": [{"texte": "Bonjour.", "debut_s": 0.2, "fin_s": 0.8}, {"texte": "Merci.", "debut_s": 1.0, "fin_s": 1.5}]})"));
        });
        std::ostringstream out;
        EXPECT_EQ(app::diagnostic({clip}, out, {}, {transcription}), 0);
        EXPECT_EQ(out.str(), "diagnostic transcription : 2 phrases, première : Bonjour.\ndiagnostic échecs=0\n");
    }
    {
        // An empty object holds no segments. Hearing nothing is a valid result, so the dash
        // replaces the sentence and the failure count stays at 0.
        ConstructeurInstalle muet([] { return std::make_unique<test::MoteurParoleRejoue>(nlohmann::json::object()); });
        std::ostringstream out;
        EXPECT_EQ(app::diagnostic({clip}, out, {}, {transcription}), 0);
        EXPECT_EQ(out.str(), "diagnostic transcription : 0 phrases, première : —\ndiagnostic échecs=0\n");
    }
    {
        // The exception from the builder must not leave diagnostic(): its message becomes the
        // failure line, and the value returned is 1, the count printed at the end.
        ConstructeurInstalle absent(
            []() -> std::unique_ptr<MoteurParole> { throw std::runtime_error("modèle absent"); });
        std::ostringstream out;
        EXPECT_EQ(app::diagnostic({clip}, out, {}, {transcription}), 1);
        EXPECT_EQ(out.str(), "diagnostic ÉCHEC   transcription : modèle absent\ndiagnostic échecs=1\n");
    }
}

}  // namespace
}  // namespace vireline::ostravel::parole
