// Filler words in timed words: hesitations always, lexical fillers only standing apart, and
// the widening held clear of the neighbouring words.

#include <algorithm>

#include <gtest/gtest.h>

#include "ostravel/fondation/config.h"
#include "ostravel/snipora/fillers.h"

namespace vireline::ostravel::snipora {
namespace {

using Words = std::vector<Word>;
using Spans = std::vector<Span>;

// Words said one after the other, `gap` seconds apart, each `length` long, from `start`.
Words said(const std::vector<std::string>& texts, double start = 1.0, double length = 0.3, double gap = 0.05) {
    Words words;
    for (const auto& t : texts) {
        words.push_back({start, start + length, t});
        // With the defaults the words start at 1.0, 1.35 and 1.7; with a gap of 0 each word starts
        // where the one before it ends.
        start += length + gap;
    }
    return words;
}

// Outer punctuation goes and case is folded, so that a word matches its entry in the filler set
// however it was written.
TEST(SniporaFillers, NormalisedAsTheRecogniserWritesThem) {
    EXPECT_EQ(normalise_word(" Euh,"), "euh");
    EXPECT_EQ(normalise_word("«Voilà…»"), "voilà");
    // The capital À lies outside ASCII: lowering only A to Z would leave it as it is, and the word
    // would no longer match.
    EXPECT_EQ(normalise_word("VOILÀ!"), "voilà");
    EXPECT_EQ(normalise_word("aujourd'hui."), "aujourd'hui");
    EXPECT_EQ(normalise_word("-"), "-");
    // Dots alone leave an empty string, while the lone hyphen above survives.
    EXPECT_EQ(normalise_word("..."), "");
}

TEST(SniporaFillers, HesitationsAlwaysLexicalFillersOnlyStandingApart) {
    const auto fr = fondation::config::get_filler_words("fr");
    const auto en = fondation::config::get_filler_words("en");
    Words apart = said({"Bon"});
    apart.push_back({1.9, 2.2, "quoi"});  // 0.55 s after "Bon", 0.5 s before "demain"
    apart.push_back({2.7, 3.0, "demain"});
    // "loin" ends at 1.65, so "tu" starts 0.35 s later and "vois" ends 0.5 s before "euh,". The
    // 0.02 s inside the phrase must not split it.
    Words tu_vois_apart = said({"C'est", "loin"});
    tu_vois_apart.push_back({2.0, 2.2, "tu"});
    tu_vois_apart.push_back({2.22, 2.5, "vois"});
    tu_vois_apart.push_back({3.0, 3.2, "euh,"});
    // "euh" runs from 1.3 to 1.6 and touches both neighbours, so the padding has no room on either
    // side.
    Words euh_close = said({"je", "euh", "pense"}, 1.0, 0.3, 0.0);

    struct Case {
        const char* what;
        Words words;
        std::set<std::string> fillers;
        // Seconds of widening asked on each side; the neighbouring words and the clip's start at 0
        // can shorten it.
        double padding;
        Spans want;
    };
    // Wanted spans are worked out from the word times: "hum" is said from 1.32 to 1.62, and 0.02 s
    // on each side gives 1.30 to 1.64. The long phrase is seven words of 0.3 s end to end, hence
    // 1.0 to 3.1.
    const Case cases[] = {
        {"« Tu fais quoi ce soir ? » keeps quoi", said({"Tu", "fais", "quoi", "ce", "soir", "?"}), fr, 0.05, {}},
        {"« Du coup on y va » keeps du coup", said({"Du", "coup", "on", "y", "va"}), fr, 0.05, {}},
        {"« Il a genre vingt ans » keeps genre", said({"Il", "a", "genre", "vingt", "ans"}), fr, 0.05, {}},
        {"« I like it » keeps like", said({"I", "like", "it"}), en, 0.05, {}},
        {"« you know what » keeps you know", said({"you", "know", "what", "I", "mean"}), en, 0.05, {}},
        {"quoi on its own between two pauses goes", apart, fr, 0.05, {{1.85, 2.25}}},
        {"tu vois apart is one span over both words; euh another", tu_vois_apart, fr, 0.0, {{2.0, 2.5}, {3.0, 3.2}}},
        {"euh in the flow goes, its widening stops at the neighbours", euh_close, fr, 0.05, {{1.3, 1.6}}},
        {"hum between words 0.02 s apart: widened by 0.02 only",
         said({"alors", "hum", "voilà"}, 1.0, 0.3, 0.02),
         fr,
         0.05,
         {{1.30, 1.64}}},
        {"a filler first in the clip widens only to 0",
         {{0.02, 0.3, "Euh"}, {0.8, 1.0, "bonjour"}},
         fr,
         0.05,
         {{0.0, 0.35}}},
        {"um and uh in English", said({"um", "so", "uh", "yes"}), en, 0.0, {{1.0, 1.3}, {1.7, 2.0}}},
        {"not in the language's set: kept", said({"euh", "oui"}), en, 0.05, {}},
        {"no filler set: nothing", said({"euh"}), {}, 0.05, {}},
        {"a longer phrase wins over its first words",
         said({"tu", "vois", "ce", "que", "je", "veux", "dire"}, 1.0, 0.3, 0.0),
         fr,
         0.0,
         {{1.0, 3.1}}},
    };
    for (const Case& c : cases) {
        const Spans got = find_filler_spans(c.words, c.fillers, c.padding);
        // Must stop here on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].start, c.want[i].start, 1e-9) << c.what;
            EXPECT_NEAR(got[i].end, c.want[i].end, 1e-9) << c.what;
        }
        // No span ever reaches into a word that is not cut.
        for (const Word& w : c.words) {
            // The middle tells whether a word is cut, because a widened span may share an edge
            // with a word that stays.
            const double middle = (w.start + w.end) / 2;
            // Looked up in the wanted spans, not the found ones, so a wrong span cannot excuse the
            // word it cuts.
            const bool cut = std::any_of(c.want.begin(), c.want.end(),
                                         [&](const Span& s) { return s.start <= middle && middle <= s.end; });
            if (cut) continue;
            for (const Span& s : got)
                EXPECT_TRUE(s.end <= w.start + 1e-9 || s.start >= w.end - 1e-9) << c.what << " cuts into " << w.text;
        }
    }
}

}  // namespace
}  // namespace vireline::ostravel::snipora
