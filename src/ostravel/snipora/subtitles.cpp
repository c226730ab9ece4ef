/*
 * Makes a clip's subtitles in two passes. Sentences are first stripped of removed fillers and
 * split while still in clip time, then each resulting subtitle is tested against each kept piece
 * and shifted to where that piece plays. Fillers and pieces must therefore use the same clip
 * seconds as the words.
 */
#include "ostravel/snipora/subtitles.h"

#include <algorithm>

#include "ostravel/sous_titres/decoupage.h"
#include "ostravel/sous_titres/nettoyage.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::snipora {

namespace {

bool inside_any(double t, const std::vector<Span>& spans) {
    return std::any_of(spans.begin(), spans.end(), [t](const Span& s) { return s.start <= t && t <= s.end; });
}

// The sentence without the fillers that were cut; nothing when no word is left.
std::optional<parole::Phrase> without_fillers(const parole::Phrase& phrase, const std::vector<Span>& fillers) {
    // A sentence without word times offers nothing to compare with the fillers, so it passes
    // unchanged.
    if (phrase.mots.empty() || fillers.empty()) return phrase;
    parole::Phrase kept;
    for (const auto& mot : phrase.mots) {
        // The middle decides, so a partial overlap is settled one way: a word from 1.0 to 1.4 has
        // its middle at 1.2 and goes with a filler from 1.1 to 1.5.
        if (inside_any((mot.debut_s + mot.fin_s) / 2, fillers)) continue;
        const std::string text = sans_blancs(mot.texte);
        if (text.empty()) continue;
        kept.texte += (kept.texte.empty() ? "" : " ") + text;
        kept.mots.push_back(mot);
    }
    if (kept.mots.empty()) return std::nullopt;
    // The bounds shrink to the words left, so a sentence that opened on a filler now starts with
    // its first remaining word.
    kept.debut_s = kept.mots.front().debut_s;
    kept.fin_s = kept.mots.back().fin_s;
    return kept;
}

}  // namespace

std::vector<sous_titres::SousTitre> subtitles_on_cut(const std::vector<parole::Phrase>& phrases,
                                                     const std::vector<Span>& fillers, const std::vector<Span>& kept,
                                                     double position_s) {
    std::vector<sous_titres::SousTitre> clip_subtitles;
    for (const auto& phrase : phrases) {
        const auto cleaned = without_fillers(phrase, fillers);
        if (!cleaned) continue;
        const auto cut = sous_titres::decouper(*cleaned);
        clip_subtitles.insert(clip_subtitles.end(), cut.begin(), cut.end());
    }
    std::vector<sous_titres::SousTitre> placed;
    double at = position_s;
    // A subtitle across a cut can appear once per piece. With position 10 and pieces 0–2 and 4–6,
    // one from 1 to 5 gives 11–12 and 12–13, if those parts are long enough.
    for (const Span& piece : kept) {
        for (const auto& subtitle : clip_subtitles) {
            // Whole inside the piece: kept however short (a lone "Oui."); across a cut, only
            // a part long enough to be read.
            if (subtitle.debut_s >= piece.start && subtitle.fin_s <= piece.end) {
                placed.push_back(
                    {at + subtitle.debut_s - piece.start, at + subtitle.fin_s - piece.start, subtitle.texte});
                continue;
            }
            const auto moved = sous_titres::sur_la_timeline({subtitle}, piece.start, piece.end, at);
            placed.insert(placed.end(), moved.begin(), moved.end());
        }
        // Advances even when the piece carries no subtitle, because it still takes up time on the
        // timeline.
        at += piece.duration();
    }
    return placed;
}

}  // namespace vireline::ostravel::snipora
