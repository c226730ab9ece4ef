// The Premiere export run from a shell on a sorted folder, with the trimming on: the document it
// writes validates, and read back it holds the kept pieces on the edit and every removed piece,
// marked with its reason, on the offcuts sequence.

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
