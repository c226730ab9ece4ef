#pragma once
// Filler words found in the recogniser's timed words. Hesitation sounds ("euh", "um") are never
// words of the sentence and go wherever they are; lexical fillers ("quoi", "genre", "du coup",
// "you know", "like") are real words most of the time ("Tu fais quoi ce soir ?") and go only
// where the timing shows them standing apart, a pause on both sides.

#include <set>
#include <string>
#include <vector>

#include "ostravel/snipora/spans.h"

namespace vireline::ostravel::snipora {

struct Word {
    double start = 0.0;  // seconds
    double end = 0.0;    // seconds
    std::string text;
};

// The least pause, before and after, that sets a lexical filler apart from the sentence. Words
// said in one breath are under 0.15 s apart; a filler said on its own is followed and preceded
// by a breath. The first and last words of a clip have the clip's edge as their pause.
inline constexpr double LEXICAL_FILLER_PAUSE_S = 0.25;

// The sounds of hesitation among the filler phrases of both languages.
const std::set<std::string>& hesitation_sounds();

// Surrounding characters that are neither letters, digits, "_", "'" nor "-" removed, then
// lower-cased (accented capitals included: "VOILÀ" → "voilà").
std::string normalise_word(const std::string& text);

// The spans to cut. Phrases are matched longest first (a phrase of several words is never
// shadowed by one of its words). Each span is widened by `padding_s` on both sides but never
// into the word before or after it, nor below 0.
std::vector<Span> find_filler_spans(const std::vector<Word>& words, const std::set<std::string>& filler_words,
                                    double padding_s = 0.0, double lexical_pause_s = LEXICAL_FILLER_PAUSE_S);

}  // namespace vireline::ostravel::snipora
