// whisper.cpp through the application's own path: models found in the models folder, the
// weightless test model run on real speech, the real Silero model finding where a voice is.
#include <gtest/gtest.h>

#include <algorithm>

#include "ostravel/fondation/decodage_pcm.h"
#include "ostravel/fondation/paths.h"
#include "ostravel/parole/modeles_parole.h"
#include "ostravel/parole/moteur_par_defaut.h"
#include "ostravel/parole/phrases.h"
#include "ostravel/parole/voix_silero.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::parole {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

fs::path modele_essai() { return test::shared_dir() / "models" / "for-tests-ggml-tiny.bin"; }
fs::path modele_silero() { return test::shared_dir() / "models" / "for-tests-silero-v6.2.0-ggml.bin"; }
fs::path parole_anglaise() { return test::shared_dir() / "realdata" / "speech" / "sr_english.wav"; }

// A function that returns a value cannot use ASSERT, so a failed decode is recorded and the
// samples obtained so far are still returned. A caller that needs a minimum length has to check it
// itself.
std::vector<float> son_16k(const fs::path& fichier) {
    auto son = fondation::decoder_pcm_mono(fichier.string(), FREQUENCE_HZ);
    EXPECT_EQ(son.execution.returncode, 0) << son.execution.stderr_text;
    return std::move(son.echantillons);
}

// An absent folder counts as empty, so a test need not know whether a failed call created it. The
// names are sorted because directory order is unspecified.
std::vector<std::string> contenu(const fs::path& dossier) {
    std::vector<std::string> noms;
    if (!fs::exists(dossier)) return noms;
    for (const auto& e : fs::directory_iterator(dossier)) noms.push_back(e.path().filename().string());
    std::sort(noms.begin(), noms.end());
    return noms;
}

// A home whose models folder is given, with downloads pointed at a closed local port.
class DossierModeles : public ::testing::Test {
protected:
    // emplace keeps an address the caller has already put in variables, so the closed port is only
    // the default. The system and home are fixed too, which keeps the real user's folders out of
    // the tests.
    fondation::Environnement env(std::map<std::string, std::string> variables = {}) const {
        variables.emplace(VARIABLE_ADRESSE, "https://127.0.0.1:9/");
        return fondation::Environnement::fixe(fondation::Systeme::Autre, home_.path(), variables);
    }
    // The path comes from the same function as the application's support folder, so files copied
    // here are where the engine looks for them.
    fs::path dossier() const { return fondation::paths::application_support_dir(env()) / "modeles"; }

    TempDir home_{"vireline_parole_"};
};

// Both models are put in place under the names the engine expects, so nothing has to be
// downloaded; the closed port would make any attempt fail.
TEST_F(DossierModeles, TheWeightlessModelRunsOnRealSpeechAndGivesNoSentence) {
    test::copy_to(modele_essai(), dossier() / "ggml-tiny.bin");
    test::copy_to(modele_silero(), dossier() / modele_voix().fichier);
    auto moteur = creer_moteur_parole(env({{VARIABLE_MODELE, "tiny"}}));
    const auto son = son_16k(parole_anglaise());
    // More than two seconds of samples shows that the decoding really gave sound; otherwise the
    // absence of sentences below would prove nothing.
    ASSERT_GT(son.size(), 2u * FREQUENCE_HZ);
    // Detected language: the path every call without --langue takes (one run keeps the test short).
    const Transcription t = moteur->transcrire(son, {"auto", true});
    EXPECT_NE(t.langue, "auto") << "the language used is always reported";
    // The engine may still return segments; what must be empty is what phrases_de keeps of them.
    // The first segment's text is printed only on failure.
    EXPECT_TRUE(phrases_de(t).empty()) << (t.segments.empty() ? "" : t.segments[0].texte);
    // An unknown language code is refused by an exception instead of falling back to detection,
    // even on an engine that has just worked.
    EXPECT_THROW(moteur->transcrire(son, {"xx", true}), std::runtime_error);
}

// The voice model is present, so the recognition model alone is at fault and the message must name
// its file and the folder it belongs in.
TEST_F(DossierModeles, AMissingModelOfflineSaysWhereToPutItAndLeavesNothingBehind) {
    test::copy_to(modele_silero(), dossier() / modele_voix().fichier);
    try {
        creer_moteur_parole(env({{VARIABLE_MODELE, "tiny"}}));
        FAIL() << "no model, no network: the engine cannot be made";
    } catch (const ModeleParoleAbsent& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("ggml-tiny.bin"), std::string::npos) << message;
        EXPECT_NE(message.find(dossier().string()), std::string::npos) << message;
        EXPECT_NE(message.find("Sans réseau, copiez ggml-tiny.bin dans ce dossier"), std::string::npos) << message;
    }
    // The exact listing shows that the failed download left no partial file beside the voice
    // model.
    EXPECT_EQ(contenu(dossier()), std::vector<std::string>{modele_voix().fichier});
}

// With neither file present, the failure on one must not hide the other: a single exception
// carries the copying advice for both, so the user can fetch them in one go.
TEST_F(DossierModeles, BothMissingModelsAreNamedAtOnce) {
    try {
        creer_moteur_parole(env({{VARIABLE_MODELE, "tiny"}}));
        FAIL() << "no model, no network";
    } catch (const ModeleParoleAbsent& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("Sans réseau, copiez ggml-tiny.bin dans ce dossier"), std::string::npos) << message;
        EXPECT_NE(message.find("Sans réseau, copiez " + modele_voix().fichier + " dans ce dossier"), std::string::npos)
            << message;
    }
    EXPECT_TRUE(contenu(dossier()).empty());
}

// No connection is needed here: the wrong settings throw as they are read, and the rest compares
// settings, paths and addresses.
TEST_F(DossierModeles, SettingsAreCheckedWhenRead) {
    EXPECT_THROW(source_parole(env({{VARIABLE_MODELE, "énorme"}})), std::runtime_error);
    // An address in plain http is refused; only the scheme sets it apart from the https one that
    // env() supplies.
    EXPECT_THROW(source_parole(fondation::Environnement::fixe(fondation::Systeme::Autre, home_.path(),
                                                              {{VARIABLE_ADRESSE, "http://exemple.org/"}})),
                 std::runtime_error);
    // No variable is set at all here, unlike with env(), so these are the true defaults: the
    // medium model and the public address.
    const SourceParole par_defaut =
        source_parole(fondation::Environnement::fixe(fondation::Systeme::Autre, home_.path()));
    EXPECT_EQ(par_defaut.modele, "medium");
    EXPECT_EQ(adresse_de(modele_reconnaissance("medium"), par_defaut),
              "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-medium.bin");
    // The model variable also takes the path of a file. That path comes back unchanged, with no
    // copy into the models folder.
    const SourceParole impose = source_parole(env({{VARIABLE_MODELE, modele_essai().string()}}));
    EXPECT_EQ(assurer_modele_reconnaissance(impose), modele_essai());
    // The address setting still governs the voice model when the recognition model is a file of
    // the user's own.
    EXPECT_EQ(adresse_de(modele_voix(), impose), "https://127.0.0.1:9/ggml-silero-v6.2.0.bin");
}

TEST(VoixSilero, FindsTheVoiceWhereTheSpeechIsAndNothingInSilence) {
    DetecteurVoixSilero detecteur(modele_silero());
    const auto parole = son_16k(parole_anglaise());
    const double duree_parole_s = static_cast<double>(parole.size()) / FREQUENCE_HZ;
    // 3 s of silence, the speech, 3 s of silence.
    const double avant_s = 3.0;
    // At 16 kHz the lead is 3 × 16000 = 48000 zero samples, and the resize below adds as many
    // after the speech.
    std::vector<float> son(static_cast<std::size_t>(avant_s * FREQUENCE_HZ), 0.0f);
    son.insert(son.end(), parole.begin(), parole.end());
    son.resize(son.size() + 3 * FREQUENCE_HZ, 0.0f);

    const auto plages = detecteur.plages(son);
    ASSERT_FALSE(plages.empty());
    double voix_s = 0.0;
    for (const PlageVoix& p : plages) {
        // Half a second of margin is allowed on each side, so a range may start at 2.5 s at the
        // earliest and end 3.5 s after the length of the speech at the latest.
        EXPECT_GE(p.debut_s, avant_s - 0.5) << "voice heard in the leading silence";
        EXPECT_LE(p.fin_s, avant_s + duree_parole_s + 0.5) << "voice heard in the trailing silence";
        EXPECT_LT(p.debut_s, p.fin_s);
        voix_s += p.fin_s - p.debut_s;
    }
    EXPECT_GT(voix_s, 1.0) << "the three spoken words last over a second";
    // The same detector is used again on 5 s of zeros, so nothing heard in the first sound may
    // carry over into this call.
    EXPECT_TRUE(detecteur.plages(std::vector<float>(5 * FREQUENCE_HZ, 0.0f)).empty());
    EXPECT_THROW(DetecteurVoixSilero(modele_essai().parent_path() / "absent.bin"), std::runtime_error);
}

}  // namespace
}  // namespace vireline::ostravel::parole
