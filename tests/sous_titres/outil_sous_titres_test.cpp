// From the shell, as an editor's script would run it: `vireline --outil sous_titres` on a
// simulated Resolve kept in a state file, a replaying recogniser standing in for whisper.cpp
// (the sound is still extracted by ffmpeg), and Apertium translating; the files and the
// timeline are read back afterwards.

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/resolve/simulateur.h"
#include "ostravel/traduction/apertium.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::sous_titres {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Sortie {
    int status;
    json resultat;
    std::string erreurs;
};

fs::path clip_parlant(const std::string& nom, double secondes) {
    const std::string duree = std::to_string(static_cast<int>(secondes));
    return test::generated_media(
        nom + ".mov", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-f", "lavfi", "-i",
                       "sine=frequency=300:sample_rate=48000", "-t", duree, "-c:v", "libx264", "-preset", "ultrafast",
                       "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"});
}

class OutilSousTitres : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path francais = clip_parlant("discours_fr_4s", 4);
        const fs::path anglais = clip_parlant("discours_en_3s", 3);
        // The French rush also holds a recogniser's invention on its silence, outside the voice.
        test::write_file(dossier_ / "transcription.json", R"({"rushes": [
            {"duree_s": 4.0, "langue": "fr", "voix": [[0.3, 2.2]],
             "segments": [{"mots": [[0.5, 0.9, "Bonjour"], [1.0, 1.2, "à"], [1.3, 2.0, "tous."]]},
                          {"texte": "Sous-titrage ST' 501", "debut_s": 3.0, "fin_s": 3.9}]},
            {"duree_s": 3.0, "langue": "en",
             "segments": [{"mots": [[0.5, 0.8, "Thank"], [0.8, 1.0, "you"], [1.0, 1.5, "all."]]}]}]})");
        test::write_file(dossier_ / "scenario.json", json{{"projet", "Mariage"},
                                                          {"timeline", "Mariage — montage"},
                                                          {"cadence", 25},
                                                          {"fichiers", {francais.string(), anglais.string()}}}
                                                         .dump());
    }

    Sortie vireline(const std::map<std::string, std::string>& env = {}) const {
        fondation::RunOptions o;
        o.extra_env = env;
        o.extra_env.insert({{"HOME", home_.path().string()},
                            {"XDG_DATA_HOME", (home_ / ".local/share").string()},
                            {"VIRELINE_RESOLVE", "simulateur:" + (dossier_ / "etat.json").string()},
                            {"VIRELINE_RESOLVE_SCENARIO", (dossier_ / "scenario.json").string()},
                            {"VIRELINE_PAROLE_SCRIPT", (dossier_ / "transcription.json").string()}});
        o.timeout = std::chrono::seconds(120);
        const auto r = fondation::run({test::vireline_essai_exe().string(), "--outil", "sous_titres"}, o);
        return {r.returncode, json::parse(r.stdout_text, nullptr, false), r.stderr_text};
    }

    test::TempDir dossier_;
    test::TempDir home_;
};

TEST_F(OutilSousTitres, TwoFilesWrittenTheManualImportToldAndAReRunStacksNoTrack) {
    const Sortie sortie = vireline();
    ASSERT_EQ(sortie.status, 0) << sortie.erreurs << sortie.resultat.dump(2);
    const json& r = sortie.resultat;
    EXPECT_EQ(r["timeline"], "Mariage — montage");
    EXPECT_EQ(r["langues"], json({"en", "fr"}));
    EXPECT_EQ(r["sous_titres"], json({{"fr", 2}, {"en", 2}}));
    EXPECT_NE(sortie.erreurs.find("Transcription et traduction — 2/2"), std::string::npos) << sortie.erreurs;

    const fs::path dossier = home_ / "Movies" / "Vireline sous-titres";
    const fs::path fr = dossier / "Mariage - montage - FR.srt";
    const fs::path en = dossier / "Mariage - montage - EN.srt";
    EXPECT_EQ(r["fichiers"], json({{"fr", fr.string()}, {"en", en.string()}}));
    // The French rush's sentence where it is heard; the English rush starts 4 s in; the
    // invented text on the French rush's silence is gone. Translations come from Apertium.
    const std::string texte_fr = test::read_file(fr);
    EXPECT_TRUE(texte_fr.starts_with("1\n00:00:00,500 --> 00:00:02,000\nBonjour à tous.\n\n2\n")) << texte_fr;
    EXPECT_NE(texte_fr.find("2\n00:00:04,500 --> 00:00:05,500\n"), std::string::npos) << texte_fr;
    EXPECT_EQ(texte_fr.find("Sous-titrage"), std::string::npos);
    const std::string texte_en = test::read_file(en);
    EXPECT_NE(texte_en.find("1\n00:00:00,500 --> 00:00:02,000\n"), std::string::npos) << texte_en;
    EXPECT_NE(texte_en.find("2\n00:00:04,500 --> 00:00:05,500\nThank you all.\n"), std::string::npos) << texte_en;

    // Resolve places no SRT by script: nothing is reported as placed, the manual step is given.
    EXPECT_EQ(r["pistes"], 0);
    EXPECT_EQ(r["places"], json({{"fr", 0}, {"en", 0}}));
    const std::string manuel = r.value("import_manuel", "");
    EXPECT_NE(manuel.find("Fichier > Importer > Sous-titre"), std::string::npos) << manuel;
    EXPECT_NE(manuel.find(fr.string()), std::string::npos) << manuel;
    EXPECT_NE(manuel.find(en.string()), std::string::npos) << manuel;
    // The two named tracks hold nothing and cannot be removed by script: said, not hidden.
    EXPECT_EQ(r["pistes_vides"], json({"Sous-titres FR", "Sous-titres EN"}));
    EXPECT_NE(manuel.find("Les pistes « Sous-titres FR », « Sous-titres EN » restent vides dans la timeline"),
              std::string::npos)
        << manuel;
    EXPECT_EQ(r["avertissement"], traduction::AVERTISSEMENT_APERTIUM);

    // Again: the same two named tracks, new files beside the first ones.
    const Sortie encore = vireline();
    ASSERT_EQ(encore.status, 0) << encore.erreurs;
    EXPECT_EQ(encore.resultat["fichiers"]["fr"], (dossier / "Mariage - montage - FR (2).srt").string());
    EXPECT_EQ(test::read_file(fr), texte_fr);

    resolve::Simulateur relu;
    relu.garder_dans(dossier_ / "etat.json");
    const auto timeline = relu.scriptapp().GetProjectManager().GetCurrentProject().GetCurrentTimeline();
    ASSERT_EQ(timeline.GetTrackCount("subtitle"), 2);
    EXPECT_EQ(timeline.GetTrackName("subtitle", 1), "Sous-titres FR");
    EXPECT_EQ(timeline.GetTrackName("subtitle", 2), "Sous-titres EN");
}

// Apertium missing, or installed without its language pairs: each rush is still subtitled in
// its own language, and the warning says plainly which translation is missing and why, never
// that Apertium translated.
TEST_F(OutilSousTitres, WithoutAWorkingApertiumTheSpokenLanguagesAreWrittenAndTheWarningSaysWhy) {
    struct Cas {
        std::string nom;
        std::string apertium;  // script body; empty: no apertium at all
        std::string raison;
    };
    const std::vector<Cas> cas = {
        {"absent", "", "Apertium n'est pas installé"},
        {"sans paires", "cat >/dev/null; echo 'Error: Mode fr-es does not exist' >&2; exit 1\n",
         "Apertium ne traduit pas avec « fr-es »"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // A PATH holding ffmpeg and ffprobe, and the broken apertium when there is one.
        test::TempDir outils;
        for (const char* outil : {"ffmpeg", "ffprobe"}) fs::create_symlink(fondation::find_tool(outil), outils / outil);
        if (!c.apertium.empty()) {
            test::write_file(outils / "apertium", "#!/bin/sh\n" + c.apertium);
            fs::permissions(outils / "apertium", fs::perms::owner_all);
        }
        const Sortie sortie = vireline({{"PATH", outils.path().string()}});
        ASSERT_EQ(sortie.status, 0) << sortie.erreurs << sortie.resultat.dump(2);
        const json& r = sortie.resultat;
        // Each rush in its spoken language only: one French, one English subtitle.
        EXPECT_EQ(r["sous_titres"], json({{"fr", 1}, {"en", 1}}));
        const std::string texte_fr = test::read_file(r["fichiers"]["fr"].get<std::string>());
        EXPECT_EQ(texte_fr, "1\n00:00:00,500 --> 00:00:02,000\nBonjour à tous.\n") << texte_fr;
        const std::string texte_en = test::read_file(r["fichiers"]["en"].get<std::string>());
        EXPECT_EQ(texte_en, "1\n00:00:04,500 --> 00:00:05,500\nThank you all.\n") << texte_en;
        const std::string avertissement = r["avertissement"];
        EXPECT_TRUE(avertissement.starts_with("La traduction fr → en n'est pas disponible : ")) << avertissement;
        EXPECT_NE(avertissement.find("La traduction en → fr n'est pas disponible : "), std::string::npos)
            << avertissement;
        EXPECT_NE(avertissement.find(c.raison), std::string::npos) << avertissement;
        EXPECT_NE(avertissement.find("Les sous-titres dans la langue parlée, eux, sont écrits."), std::string::npos);
        EXPECT_EQ(avertissement.find("Traduction faite par Apertium"), std::string::npos) << avertissement;
    }
}

TEST_F(OutilSousTitres, NoTimelineOrNoCameraSoundIsARefusal) {
    test::write_file(
        dossier_ / "scenario.json",
        json{{"projet", "Vide"},
             {"timeline", "Musique"},
             {"cadence", 25},
             {"fichiers",
              {test::generated_media("musique_2s.wav", {"-f", "lavfi", "-i", "sine=frequency=440", "-t", "2"})
                   .string()}}}
            .dump());
    const Sortie sortie = vireline();
    EXPECT_EQ(sortie.status, 1);
    EXPECT_EQ(sortie.resultat["message"], "Aucun son de caméra dans cette timeline : rien à sous-titrer.");
}

}  // namespace
}  // namespace vireline::ostravel::sous_titres
