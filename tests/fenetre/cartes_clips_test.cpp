/*
 * Pins down how an analysis row turns into the card that the page shows. The first test feeds
 * hand-made rows to raison_du_clip and compares the sentence it gives; the second sends two rows
 * through cartes_clips and compares the JSON. No clip is decoded and no file needs to exist, since
 * the rows are filled in by hand.
 */
#include <gtest/gtest.h>

#include "app/cartes_clips.h"
#include "ostravel/beat/shot_quality.h"

namespace vireline::app {
namespace {

namespace beat = ostravel::beat;

TEST(CartesClips, TheReasonSaysWhyAClipIsSetAside) {
    struct Cas {
        const char* categorie;
        double nettete, exposition;
        const char* erreur;
        const char* raison;
    };
    // The rejected rows bracket the limits: sharpness 0.2 still counts as blurred and 0.35 does
    // not, exposure 0.1 is bad and 0.35 is not. With both at 0.35 no single measure is to blame,
    // so the general reason is expected.
    const Cas cas[] = {
        {beat::BIN_BEST, 0.9, 0.9, "", ""},
        {beat::BIN_CALM, 0.1, 0.1, "", ""},  // weak measures of a kept clip say nothing
        {beat::BIN_REJECT, 0.1, 0.9, "", "flou"},
        {beat::BIN_REJECT, 0.9, 0.0, "", "mal exposé"},
        {beat::BIN_REJECT, 0.2, 0.1, "", "flou, mal exposé"},
        {beat::BIN_REJECT, 0.35, 0.35, "", "note globale trop basse"},
        {beat::BIN_ERROR, 0.0, 0.0, "Aucune donnée d'analyse (clip trop court ou illisible).",
         "Aucune donnée d'analyse (clip trop court ou illisible)."},
        {beat::BIN_ERROR, 0.0, 0.0, "", "illisible"},
    };
    for (const auto& c : cas) {
        derush::LigneAnalyse row;
        row.path = "/r/Église.MP4";
        row.category = c.categorie;
        row.sharpness = c.nettete;
        row.brightness = c.exposition;
        row.error = c.erreur;
        EXPECT_EQ(raison_du_clip(row), c.raison) << c.categorie << " " << c.nettete << " " << c.exposition;
    }
    // The sorter's own reason wins over what the measures suggest.
    derush::LigneAnalyse sombre;
    // Sharpness 0.1 alone would bring "flou", as in the table above, so this row fails if the
    // measures are looked at first.
    sombre.category = beat::BIN_REJECT;
    sombre.sharpness = 0.1;
    sombre.motif_rejet = "trop sombre";
    EXPECT_EQ(raison_du_clip(sombre), "trop sombre");
}

TEST(CartesClips, OneCardPerRowWithWhatTheBoardShows) {
    derush::LigneAnalyse a;
    a.path = "/r/Jour 1/Église.MP4";
    a.category = beat::BIN_BEST;
    a.composite = 0.71;
    a.sharpness = 0.8;
    a.motion = 0.2;
    a.brightness = 0.9;
    a.duration = 4.5;
    a.sequence = "01 - Mairie";
    a.broll = true;
    a.camera = "Sony";
    derush::LigneAnalyse b;
    b.path = "/r/absent.MP4";
    b.category = beat::BIN_ERROR;
    b.error = "illisible";
    const nlohmann::json cartes = cartes_clips({a, b});
    ASSERT_EQ(cartes.size(), 2u);
    // The whole object is compared, so a key added to, renamed in or dropped from the cards must
    // be changed here too. Key order does not matter.
    EXPECT_EQ(cartes[0], (nlohmann::json{{"nom", "Église.MP4"},
                                         {"chemin", "/r/Jour 1/Église.MP4"},
                                         {"bac", beat::BIN_BEST},
                                         {"note", 0.71},
                                         {"nettete", 0.8},
                                         {"mouvement", 0.2},
                                         {"exposition", 0.9},
                                         {"duree", 4.5},
                                         {"raison", ""},
                                         {"sequence", "01 - Mairie"},
                                         {"camera", "Sony"},
                                         {"broll", true},
                                         {"vignette", ""}}));
    EXPECT_EQ(cartes[1]["raison"], "illisible");
    EXPECT_EQ(cartes[1]["broll"], false);
}

}  // namespace
}  // namespace vireline::app
