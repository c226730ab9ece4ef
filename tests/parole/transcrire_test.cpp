// `vireline --transcrire` with the replaying engine: what reaches the engine, the sentences it
// prints (text and JSON), files without sound, usage errors.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "app/commande_transcrire.h"
#include "ostravel/parole/phrases.h"
#include "ostravel/parole/voix_bout_a_bout.h"
#include "support/media.h"
#include "support/moteur_parole_rejoue.h"
#include "support/temp_dir.h"

namespace vireline::app {
namespace {

using namespace ostravel::parole;
using test::MoteurParoleRejoue;

// Two sentences, a segment the recogniser left blank and one it repeated word for word.
const nlohmann::json TRANSCRIPT = nlohmann::json::parse(R"({
  "langue": "fr",
  "segments": [
    {"mots": [[1.0, 1.4, "Bonjour"], [1.5, 1.7, "à"], [1.8, 3.2, "tous."]]},
    {"texte": "   ", "debut_s": 3.3, "fin_s": 3.5},
    {"mots": [[3.6, 3.8, "Bonjour"], [3.9, 4.0, "à"], [4.0, 4.2, "tous."]]},
    {"texte": " Deuxième phrase, plus longue. ", "debut_s": 83.46, "fin_s": 85.0}
  ]})");

struct Sortie {
    int code = 0;
    std::string out;
    std::string err;
    bool moteur_construit = false;
};

class Transcrire : public ::testing::Test {
protected:
    Sortie lancer(const std::vector<std::string>& args) {
        Sortie s;
        std::ostringstream out, err;
        s.code = commande_transcrire(args, out, err, [&]() -> MoteurParole& {
            s.moteur_construit = true;
            return moteur_;
        });
        s.out = out.str();
        s.err = err.str();
        return s;
    }
    // A 2 s video with a tone, and one with no sound stream at all.
    std::string avec_son_ = test::sharp_moving_clip(2.0).string();
    std::string sans_son_ =
        test::generated_media("muet_2s.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-t", "2", "-an",
                                              "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"})
            .string();
    MoteurParoleRejoue moteur_{TRANSCRIPT};
};

TEST_F(Transcrire, PrintsEachSentenceOnceWithItsTimesAndHandsTheEngine16kHzMono) {
    const Sortie s = lancer({avec_son_});
    ASSERT_EQ(s.code, 0) << s.err;
    EXPECT_EQ(s.out,
              "langue : fr\n"
              "[00:01.0 → 00:03.2] Bonjour à tous.\n"
              "[01:23.5 → 01:25.0] Deuxième phrase, plus longue.\n");
    ASSERT_EQ(moteur_.appels().size(), 1u);
    // Two seconds of sound at 16 kHz, one channel (a few samples of codec padding allowed).
    EXPECT_NEAR(static_cast<double>(moteur_.appels()[0].echantillons), 2.0 * FREQUENCE_HZ, 0.02 * FREQUENCE_HZ);
    EXPECT_EQ(moteur_.appels()[0].langue, "auto") << "no language given: it is detected, not forced";
}

TEST_F(Transcrire, JsonGivesTheSameSentencesWithMachineNumbers) {
    const Sortie s = lancer({avec_son_, "--langue", "en", "--json"});
    ASSERT_EQ(s.code, 0) << s.err;
    const auto doc = nlohmann::json::parse(s.out);
    EXPECT_EQ(doc["fichier"], avec_son_);
    EXPECT_EQ(doc["langue"], "en");
    ASSERT_EQ(doc["phrases"].size(), 2u) << s.out;
    EXPECT_DOUBLE_EQ(doc["phrases"][0]["debut_s"].get<double>(), 1.0);
    EXPECT_DOUBLE_EQ(doc["phrases"][0]["fin_s"].get<double>(), 3.2);
    EXPECT_EQ(doc["phrases"][0]["texte"], "Bonjour à tous.");
    EXPECT_DOUBLE_EQ(doc["phrases"][1]["debut_s"].get<double>(), 83.46);
    EXPECT_FALSE(doc.contains("aucune_parole"));
    EXPECT_EQ(moteur_.appels().at(0).langue, "en");
}

TEST_F(Transcrire, AFileWithoutSoundSaysWhyAndNeverLoadsTheEngine) {
    const Sortie texte = lancer({sans_son_});
    EXPECT_EQ(texte.code, 0) << texte.err;
    EXPECT_EQ(texte.out, "(aucune parole) : le fichier n'a aucune piste son\n");
    const Sortie json = lancer({sans_son_, "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_TRUE(doc["phrases"].empty());
    EXPECT_EQ(doc["aucune_parole"], "le fichier n'a aucune piste son");
    EXPECT_FALSE(texte.moteur_construit || json.moteur_construit);
}

TEST_F(Transcrire, SilenceFromTheEngineIsNoSpeechNotAnError) {
    moteur_ = MoteurParoleRejoue(nlohmann::json::parse(R"({"langue": "fr", "segments": [{"texte": " "}]})"));
    const Sortie s = lancer({avec_son_});
    EXPECT_EQ(s.code, 0) << s.err;
    EXPECT_EQ(s.out, "(aucune parole)\n");
}

TEST_F(Transcrire, UsageAndFileErrorsHaveTheirOwnStatus) {
    struct Cas {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    test::TempDir dossier;
    const std::vector<Cas> cas = {
        {{}, 2, "Usage : vireline --transcrire"},
        {{avec_son_, "--langue", "de"}, 2, "Usage : vireline --transcrire"},
        {{(dossier / "absent.mov").string()}, 1, "absent.mov"},
    };
    for (const Cas& c : cas) {
        const Sortie s = lancer(c.args);
        EXPECT_EQ(s.code, c.code) << s.err;
        EXPECT_NE(s.err.find(c.message), std::string::npos) << s.err;
        EXPECT_TRUE(s.out.empty()) << s.out;
        EXPECT_FALSE(s.moteur_construit);
    }
}

TEST(Minutage, RoundsToTheTenthWithTwoDigitMinutes) {
    const std::vector<std::pair<double, std::string>> cas = {
        {83.46, "01:23.5"}, {1.0, "00:01.0"},   {3.2, "00:03.2"},     {0.04, "00:00.0"},
        {59.96, "01:00.0"}, {600.0, "10:00.0"}, {6000.0, "100:00.0"},
    };
    for (const auto& [secondes, attendu] : cas) EXPECT_EQ(minutage(secondes), attendu) << secondes;
}

// Three stretches of a 10 s sound whose every sample holds its own time: the joined sound must
// hold exactly the stretches (the first two with 0.1 s of what follows), 0.1 s of silence
// between, and every joined time must go back to the sound's own.
TEST(VoixBoutABout, JoinsTheStretchesAsWhisperDoesAndTakesTimesBack) {
    std::vector<float> son(10 * FREQUENCE_HZ);
    for (std::size_t i = 0; i < son.size(); ++i) son[i] = static_cast<float>(i) / FREQUENCE_HZ + 1.0f;
    const std::vector<PlageVoix> plages = {{1.0, 2.0}, {4.0, 4.5}, {9.5, 12.0}};
    const VoixBoutABout joint = voix_bout_a_bout(son, plages, 0.1);
    // 1.0 + 0.1 | 0.1 silence | 0.5 + 0.1 | 0.1 silence | 0.5 (the last, cut at the sound's end)
    ASSERT_EQ(joint.son.size(), 38400u);
    EXPECT_FLOAT_EQ(joint.son[0], 2.0f);                                // 1.0 s of the sound
    EXPECT_FLOAT_EQ(joint.son[17599], 1.0f + 33599.0f / FREQUENCE_HZ);  // the end of its overlap
    EXPECT_FLOAT_EQ(joint.son[18400], 0.0f);                            // the silence
    EXPECT_FLOAT_EQ(joint.son[19200], 5.0f);                            // 4.0 s
    EXPECT_FLOAT_EQ(joint.son[30400], 10.5f);                           // 9.5 s
    EXPECT_FLOAT_EQ(joint.son.back(), 1.0f + 159999.0f / FREQUENCE_HZ);

    const std::vector<std::pair<double, double>> cas = {
        {0.0, 1.0},  {0.5, 1.5},   {1.0, 2.0},   // in the first stretch
        {1.05, 2.0},                             // its overlap belongs to its end
        {1.15, 3.0},                             // halfway through the silence: halfway through the gap
        {1.2, 4.0},  {1.45, 4.25}, {1.7, 4.5},   // the second stretch
        {1.75, 4.5}, {1.85, 7.0},                // its overlap, the gap
        {1.9, 9.5},  {2.15, 9.75}, {2.4, 10.0},  // the last stretch and its end
        {-1.0, 1.0}, {99.0, 10.0},               // outside: the nearest end
    };
    for (const auto& [joint_s, original_s] : cas) {
        EXPECT_NEAR(temps_original(joint.table, joint_s), original_s, 1e-9) << joint_s;
    }
    EXPECT_DOUBLE_EQ(temps_original({}, 3.25), 3.25);
    EXPECT_TRUE(voix_bout_a_bout(son, {}, 0.1).son.empty());
}

}  // namespace
}  // namespace vireline::app
