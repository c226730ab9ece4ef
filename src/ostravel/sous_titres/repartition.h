#pragma once
// Subtitles in the two languages: the spoken one cut from the sentences, the other from
// whole-sentence translations (fragments translate badly) spread over the same times.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ostravel/parole/phrases.h"
#include "ostravel/sous_titres/sous_titre.h"

namespace vireline::ostravel::sous_titres {

inline constexpr const char* LANGUES[] = {"fr", "en"};

// A translation spread over the spoken-language subtitles of its sentence: each but the last
// takes max(1, words × its length / total length) words (nearest, halves to even), the last
// the rest; each keeps its subtitle's times. Subtitles left without a word are dropped.
std::vector<SousTitre> repartir(const std::string& traduction, const std::vector<SousTitre>& parlees);

// (source language, target language, texts) → the translations in the same order.
using Traduire =
    std::function<std::vector<std::string>(const std::string&, const std::string&, const std::vector<std::string>&)>;

// "fr" and "en" → their subtitles, for sentences spoken in `langue`; every sentence is
// translated in one call. A language other than "fr" or "en" gives no subtitle at all (an
// empty map). A translation missing from the answer gives no subtitle for its sentence.
std::map<std::string, std::vector<SousTitre>> deux_langues(const std::string& langue,
                                                           const std::vector<parole::Phrase>& phrases,
                                                           const Traduire& traduire);

}  // namespace vireline::ostravel::sous_titres
