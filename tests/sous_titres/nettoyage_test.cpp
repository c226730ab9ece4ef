// Subtitles put in order for one track: on the timeline, without duplicates, never overlapping.
#include <gtest/gtest.h>

#include "ostravel/sous_titres/decoupage.h"
#include "ostravel/sous_titres/nettoyage.h"
#include "ostravel/sous_titres/srt.h"

namespace vireline::ostravel::sous_titres {
namespace {

TEST(OnTheTimeline, ClippedToThePieceUsedAndMovedWhereItStarts) {
    // The piece 10–20 s of the rush starts 100 s into the timeline.
    const std::vector<SousTitre> rush = {
        {8.0, 10.2, "avant"},      // 0.2 s left: dropped
        {9.0, 11.0, "à cheval"},   // 10–11
        {12.0, 14.0, "dedans"},    // 12–14
        {19.5, 22.0, "à la fin"},  // 19.5–20
        {20.0, 21.0, "après"},     // nothing left
    };
    EXPECT_EQ(
        sur_la_timeline(rush, 10.0, 20.0, 100.0),
        (std::vector<SousTitre>{{100.0, 101.0, "à cheval"}, {102.0, 104.0, "dedans"}, {109.5, 110.0, "à la fin"}}));
}

TEST(Duplicates, TheSameTextLessThanHalfASecondAwayIsDropped) {
    const std::vector<SousTitre> deux_pistes = {
        {5.3, 6.0, "Bonjour."},  // lavalier copy, 0.3 s later
        {5.0, 6.0, "Bonjour."},
        {5.1, 6.0, "Bonsoir."},  // another text
        {5.6, 7.0, "Bonjour."},  // 0.6 s after the kept one
    };
    EXPECT_EQ(dedoublonner(deux_pistes),
              (std::vector<SousTitre>{{5.0, 6.0, "Bonjour."}, {5.1, 6.0, "Bonsoir."}, {5.6, 7.0, "Bonjour."}}));
}

TEST(Overlaps, ShortOnesLengthenedToOneSecondButNeverOverTheNext) {
    const std::vector<SousTitre> sous_titres = {
        {3.0, 3.2, "seul"},     // nothing follows closely: lengthened to 4.0
        {0.0, 0.3, "premier"},  // the next starts 0.5 s later: ends at 0.46
        {0.5, 2.8, "second"},   // overlaps the 3.0 one? no; ends at 2.8
        {5.0, 5.5, "a"},
        {5.02, 6.0, "b"},  // "a" would be left without duration: dropped
        {8.0, 9.0, "avant-dernier"},
        {8.5, 8.7, "dernier"},  // lengthened to 9.5; the one before ends at 8.46
    };
    const auto resultat = sans_chevauchement(sous_titres);
    const std::vector<SousTitre> attendu = {
        {0.0, 0.46, "premier"}, {0.5, 2.8, "second"},         {3.0, 4.0, "seul"},
        {5.02, 6.02, "b"},      {8.0, 8.46, "avant-dernier"}, {8.5, 9.5, "dernier"},
    };
    ASSERT_EQ(resultat.size(), attendu.size());
    for (std::size_t i = 0; i < attendu.size(); ++i) {
        EXPECT_EQ(resultat[i].texte, attendu[i].texte);
        EXPECT_DOUBLE_EQ(resultat[i].debut_s, attendu[i].debut_s) << attendu[i].texte;
        EXPECT_NEAR(resultat[i].fin_s, attendu[i].fin_s, 1e-9) << attendu[i].texte;
    }
}

TEST(Overlaps, TheWrittenFileNeverShowsTwoSubtitlesAtOnce) {
    // Dense cues 0.3 s apart, each 0.2 s long: every written end precedes the next start.
    std::vector<SousTitre> serres;
    for (int i = 0; i < 20; ++i) serres.push_back({i * 0.3, i * 0.3 + 0.2, "x" + std::to_string(i)});
    const std::string srt = texte_srt(sans_chevauchement(serres));
    EXPECT_NE(srt.find("1\n00:00:00,000 --> 00:00:00,260\nx0\n"), std::string::npos) << srt;
    EXPECT_NE(srt.find("20\n00:00:05,700 --> 00:00:06,700\nx19\n"), std::string::npos) << srt;
}

}  // namespace
}  // namespace vireline::ostravel::sous_titres
