/*
 * Finds the filler words to cut by comparing timed words with a set of phrases. find_filler_spans
 * normalises every word once, then walks the list and tries the longest phrase at each position. A
 * match is cut if it is a lone hesitation sound or has a long enough pause on both sides, and its
 * span is then widened within its neighbours' limits. The phrases are compared as given, so they
 * must already be in the form normalise_word produces, with single blanks between words.
 */
#include "ostravel/snipora/fillers.h"

#include <algorithm>
#include <limits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::snipora {

namespace {

// ICU gives a negative code for ill-formed UTF-8; the c >= 0 test makes such bytes count as
// removable.
bool kept_character(UChar32 c) { return c == '_' || c == '\'' || c == '-' || (c >= 0 && u_isalnum(c)); }

std::size_t blank_separated_count(const std::string& phrase) {
    std::size_t n = 0;
    bool in_word = false;
    for (char c : phrase) {
        const bool blank = c == ' ';
        if (!blank && !in_word) ++n;
        in_word = !blank;
    }
    return n;
}

}  // namespace

const std::set<std::string>& hesitation_sounds() {
    static const std::set<std::string> sounds = {"euh", "heu", "hum", "hmm", "bah", "um",
                                                 "uh",  "umm", "uhh", "er",  "erm"};
    return sounds;
}

// Only the two ends are trimmed, so marks inside a word stay. A text with nothing to keep moves
// begin up to length and comes out empty.
std::string normalise_word(const std::string& text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(s, next, length, c);
        if (kept_character(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c = 0;
        // U8_PREV steps back one whole character and takes begin as its lower limit, so the
        // backward walk cannot cross the forward one.
        U8_PREV(s, begin, previous, c);
        if (kept_character(c)) break;
        end = previous;
    }
    return texte_minuscules(
        std::string_view(text).substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::vector<Span> find_filler_spans(const std::vector<Word>& words, const std::set<std::string>& filler_words,
                                    double padding_s, double lexical_pause_s) {
    std::vector<Span> spans;
    if (words.empty() || filler_words.empty()) return spans;
    // The longest phrase bounds how many words are joined at each position: with "du coup" as the
    // longest, pairs are tried, then single words.
    std::size_t longest = 1;
    for (const auto& phrase : filler_words) longest = std::max(longest, blank_separated_count(phrase));
    std::vector<std::string> normalised;
    normalised.reserve(words.size());
    for (const Word& w : words) normalised.push_back(normalise_word(w.text));

    constexpr double EDGE = std::numeric_limits<double>::infinity();
    std::size_t i = 0;
    while (i < words.size()) {
        std::size_t matched = 0;
        for (std::size_t n = std::min(longest, words.size() - i); n >= 1 && matched == 0; --n) {
            std::string phrase = normalised[i];
            for (std::size_t k = 1; k < n; ++k) phrase += " " + normalised[i + k];
            // A word made only of punctuation normalises to an empty text, which must not match
            // even if the set holds one.
            if (!phrase.empty() && filler_words.count(phrase)) matched = n;
        }
        if (matched == 0) {
            ++i;
            continue;
        }
        const Word& first = words[i];
        const Word& last = words[i + matched - 1];
        const Word* before = i > 0 ? &words[i - 1] : nullptr;
        const Word* after = i + matched < words.size() ? &words[i + matched] : nullptr;
        // Words that overlap give a negative pause, which fails any threshold of zero or more.
        const double pause_before = before ? first.start - before->end : EDGE;
        const double pause_after = after ? after->start - last.end : EDGE;
        // Limited to single words: a longer phrase containing a hesitation sound still needs its
        // pauses.
        const bool hesitation = matched == 1 && hesitation_sounds().count(normalised[i]);
        if (hesitation || (pause_before >= lexical_pause_s && pause_after >= lexical_pause_s)) {
            // The widening stops at the neighbours: a word overlapping the filler keeps its own time.
            double start = std::max(0.0, first.start - padding_s);
            double end = last.end + padding_s;
            // The inner min keeps an overlapping neighbour from eating into the filler. For a
            // filler starting at 1.0 with 0.1 of padding, a previous word ending at 0.95 gives a
            // start of 0.95, and one ending at 1.05 leaves it at 1.0. The end mirrors this.
            if (before) start = std::max(start, std::min(before->end, first.start));
            if (after) end = std::min(end, std::max(after->start, last.end));
            if (end > start) spans.push_back({start, end});
        }
        // The whole phrase is skipped even when its pauses were too short, so its words are not
        // tried again one by one.
        i += matched;
    }
    return spans;
}

}  // namespace vireline::ostravel::snipora
