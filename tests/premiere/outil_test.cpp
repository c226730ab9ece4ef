// The Premiere export run from a shell on a sorted folder, with the trimming on: the document it
// writes validates, and read back it holds the kept pieces on the edit and every removed piece,
// marked with its reason, on the offcuts sequence.

#include <algorithm>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "premiere/lecture_xmeml.h"
#include "support/lancer_vireline.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::premiere {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 4 s at 25 fps; its first second and its last are blurred.
fs::path clip_aux_bouts_flous() {
    return test::generated_media(
        "premiere_bouts_flous.mov",
        {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:d=4,boxblur=12:enable='lt(t,1)+gte(t,3)'", "-f", "lavfi",
         "-i", "sine=frequency=440:sample_rate=48000:d=4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
         "yuv420p", "-c:a", "aac", "-timecode", "10:00:00:00"});
}

fs::path clip_net() {
    return test::generated_media("premiere_net.mov",
                                 {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:d=2", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=48000:d=2", "-c:v", "libx264", "-preset", "ultrafast",
                                  "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

fs::path clip_a(const std::string& nom, const std::string& filtre) {
    return test::generated_media(
        nom, {"-f", "lavfi", "-i", filtre, "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:d=4", "-c:v",
              "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// The sequence's rate follows the footage at delivery rates, not the longest clip at 20 fps;
// the trimmed 50p and 29.97 clips keep their sharp middle counted in their own frames.
TEST(OutilMonterPremiere, SequenceRateAndTrimmedPiecesOfOtherRates) {
    test::TempDir home, t;
    const fs::path racine = t.path() / "Voyage";
    const std::string flou = ",boxblur=12:enable='lt(t,1)+gte(t,3)'";
    test::copy_to(clip_a("premiere_20_12.mov", "testsrc2=size=96x64:rate=20:d=12"), racine / "01 - Jour" / "lent.mov");
    test::copy_to(clip_a("premiere_25_8.mov", "testsrc2=size=96x64:rate=25:d=8"), racine / "01 - Jour" / "net.mov");
    test::copy_to(clip_a("premiere_flou_50.mov", "testsrc2=size=320x180:rate=50:d=4" + flou),
                  racine / "02 - Soir" / "a50.mov");
    test::copy_to(clip_a("premiere_flou_2997.mov", "testsrc2=size=320x180:rate=30000/1001:d=4" + flou),
                  racine / "02 - Soir" / "a2997.mov");

    const auto run = test::lancer_vireline(
        {"--outil", "monter", "--dossier", racine.string(), "logiciel=premiere", "couper=true", "calques=false"},
        home.path());
    ASSERT_EQ(run.returncode, 0) << run.stderr_text << run.stdout_text;
    const json resume = json::parse(run.stdout_text);
    EXPECT_DOUBLE_EQ(resume["cadence"].get<double>(), 25.0);
    auto conformes = resume["conformes"].get<std::vector<std::string>>();
    std::sort(conformes.begin(), conformes.end());
    EXPECT_EQ(conformes, (std::vector<std::string>{"a2997.mov (29.97 i/s)", "a50.mov (50 i/s)", "lent.mov (20 i/s)"}));
    EXPECT_NE(resume["remarques"].dump().find("Timeline à 25 i/s"), std::string::npos) << resume["remarques"];

    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(resume["fichier"].get<std::string>().c_str()));
    EXPECT_EQ(test::problemes_temps(document), std::vector<std::string>{});
    const auto sequences = test::lire_sequences(document);
    ASSERT_FALSE(sequences.empty());
    EXPECT_EQ(sequences[0].timebase, 25);
    EXPECT_FALSE(sequences[0].ntsc);
    for (const auto& [nom, fps] : {std::pair<std::string, double>{"a50.mov", 50.0}, {"a2997.mov", 30000.0 / 1001.0}}) {
        int vus = 0;
        for (const auto& p : sequences[0].plans) {
            if (fs::path(p.chemin).filename() != nom) continue;
            ++vus;
            // In and out in the clip's own frames: the sequence counts 25 a second.
            const double entree = static_cast<double>(p.entree) / 25.0 * fps;
            const double sortie = static_cast<double>(p.sortie) / 25.0 * fps;
            EXPECT_GE(entree, 0.9 * fps) << nom;
            EXPECT_LE(sortie, 3.1 * fps) << nom;
            EXPECT_GT(sortie - entree, fps) << nom;
        }
        EXPECT_GE(vus, 1) << nom;
    }
}

TEST(OutilMonterPremiere, TrimmedEditAndOffcutsReadBackFromTheWrittenDocument) {
    test::TempDir home, t;
    const fs::path racine = t.path() / "Voyage";
    test::copy_to(clip_aux_bouts_flous(), racine / "01 - Jour 1" / "flou.mov");
    test::copy_to(clip_net(), racine / "01 - Jour 1" / "net.mov");
    test::write_file(racine / "01 - Jour 1" / "vide.mov", "");

    const auto run = test::lancer_vireline(
        {"--outil", "monter", "--dossier", racine.string(), "logiciel=premiere", "couper=true", "calques=false"},
        home.path());
    ASSERT_EQ(run.returncode, 0) << run.stderr_text << run.stdout_text;
    const json resume = json::parse(run.stdout_text);
    EXPECT_EQ(resume["ok"], true);
    EXPECT_EQ(resume["illisibles"], json::array({"vide.mov"}));
    EXPECT_EQ(resume["rognes"], 1);
    EXPECT_EQ(resume["timeline_chutes"], "Voyage — montage — chutes");
    const fs::path fichier = resume["fichier"].get<std::string>();
    EXPECT_EQ(fichier, racine / "Premiere" / "Voyage — Premiere.xml");

    EXPECT_EQ(test::erreurs_schema(fichier), "");
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(fichier.c_str()));
    EXPECT_EQ(test::problemes_liens(document), std::vector<std::string>{});
    EXPECT_EQ(test::problemes_temps(document), std::vector<std::string>{});
    const auto sequences = test::lire_sequences(document);
    ASSERT_EQ(sequences.size(), 2u);

    // The edit: the kept middle of the blurred clip, then the sharp one whole.
    const auto& edit = sequences[0];
    EXPECT_EQ(edit.nom, "Voyage — montage");
    ASSERT_EQ(edit.plans.size(), 2u);
    EXPECT_EQ(fs::path(edit.plans[0].chemin).filename(), "flou.mov");
    const std::int64_t garde_entree = edit.plans[0].entree, garde_sortie = edit.plans[0].sortie;
    EXPECT_GE(garde_entree, 25);
    EXPECT_LE(garde_sortie, 75);
    EXPECT_EQ(edit.plans[1].debut, edit.plans[0].fin);
    EXPECT_EQ(edit.plans[1].entree, 0);
    EXPECT_EQ(edit.plans[1].sortie, 50);

    // The offcuts: the removed pieces of the blurred clip, apart from what was kept, together
    // with it the whole clip, each marked with its reason and the clip's name.
    const auto& chutes = sequences[1];
    EXPECT_EQ(chutes.nom, "Voyage — montage — chutes");
    ASSERT_EQ(chutes.plans.size(), resume["chutes"].get<std::size_t>());
    ASSERT_EQ(chutes.marqueurs.size(), chutes.plans.size());
    std::int64_t retire = 0;
    for (std::size_t k = 0; k < chutes.plans.size(); ++k) {
        const auto& p = chutes.plans[k];
        EXPECT_EQ(fs::path(p.chemin).filename(), "flou.mov");
        EXPECT_TRUE(p.sortie <= garde_entree || p.entree >= garde_sortie) << p.entree << "–" << p.sortie;
        EXPECT_EQ(chutes.marqueurs[k].image, p.debut);
        EXPECT_EQ(chutes.marqueurs[k].commentaire, "flou.mov");
        retire += p.sortie - p.entree;
    }
    EXPECT_EQ(retire + garde_sortie - garde_entree, 100);
    EXPECT_EQ(chutes.marqueurs[0].nom, "Début ou fin ratés");
    EXPECT_NE(run.stderr_text.find("01 - Jour 1"), std::string::npos) << run.stderr_text;
}

}  // namespace
}  // namespace vireline::ostravel::premiere
