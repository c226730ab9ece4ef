// A clip's subtitles moved onto the cut: what is still heard, where it is now heard.

#include <gtest/gtest.h>

#include "ostravel/snipora/subtitles.h"

namespace vireline::ostravel::snipora {
namespace {

using sous_titres::SousTitre;

// Checks where a clip's sentences land once parts of the clip are removed. Each case gives
// sentences timed on the uncut clip, the fillers, the kept pieces and a start position;
// subtitles_on_cut must return the text without the cut words, timed along the kept pieces laid
// end to end from that position.
parole::Phrase sentence(std::vector<parole::Mot> mots) {
    parole::Phrase p;
    for (const auto& m : mots) p.texte += (p.texte.empty() ? "" : " ") + m.texte;
    // Both times are read before the move below takes the words away. The list must hold at least
    // one word, as front() and back() are undefined on an empty vector.
    p.debut_s = mots.front().debut_s;
    p.fin_s = mots.back().fin_s;
    p.mots = std::move(mots);
    return p;
}

TEST(SniporaSubtitles, FollowTheKeptPiecesWithoutTheCutFillers) {
    const auto bonjour = sentence({{1.0, 1.4, " Bonjour"}, {1.5, 2.0, " à"}, {2.1, 2.6, " tous."}});
    const auto euh = sentence({{4.0, 4.4, " Euh,"}, {4.5, 5.0, " merci."}});
    const auto oui = sentence({{7.0, 7.25, " Oui."}});
    struct Case {
        const char* what;
        std::vector<parole::Phrase> phrases;
        std::vector<Span> fillers, kept;
        double position;
        std::vector<SousTitre> want;
    };
    // In the pause case 0.5–0.9 is gone, so 1.0 becomes 0.6. In the cut filler case the first
    // piece lasts 3.95 s and the word at 4.5 lies 0.05 s into the second, hence 4.0.
    const Case cases[] = {
        {"nothing cut: only moved", {bonjour}, {}, {{0, 10}}, 5.0, {{6.0, 7.6, "Bonjour à tous."}}},
        {"a pause cut before it: moved back by what was removed",
         {bonjour},
         {},
         {{0, 0.5}, {0.9, 3}},
         0.0,
         {{0.6, 2.2, "Bonjour à tous."}}},
        {"a cut filler leaves the text", {euh}, {{3.95, 4.45}}, {{0, 3.95}, {4.45, 6}}, 0.0, {{4.0, 4.5, "merci."}}},
        {"a filler not cut stays in the text", {euh}, {}, {{0, 6}}, 0.0, {{4.0, 5.0, "Euh, merci."}}},
        {"a lone short word whole inside a piece stays", {oui}, {}, {{6.9, 7.4}}, 2.0, {{2.1, 2.35, "Oui."}}},
        {"a sentence only fillers gives nothing", {sentence({{4.0, 4.4, " euh"}})}, {{3.9, 4.5}}, {{0, 3.9}}, 0.0, {}},
    };
    for (const Case& c : cases) {
        const auto got = subtitles_on_cut(c.phrases, c.fillers, c.kept, c.position);
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].debut_s, c.want[i].debut_s, 1e-9) << c.what;
            EXPECT_NEAR(got[i].fin_s, c.want[i].fin_s, 1e-9) << c.what;
            EXPECT_EQ(got[i].texte, c.want[i].texte) << c.what;
        }
    }
}

}  // namespace
}  // namespace vireline::ostravel::snipora
