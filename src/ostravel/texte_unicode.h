#pragma once
// Unicode text as folder names need it: composed form, lower case, whole-word search and the
// natural order in which "Jour 10" comes after "Jour 9". Invalid UTF-8 is kept byte for byte.

#include <cstddef>
#include <string>
#include <string_view>

namespace vireline::ostravel {

// The text in composed form (NFC): a disk may hand back "Soirée" decomposed.
std::string texte_nfc(std::string_view texte);
// Lower case (root locale), composed.
std::string texte_minuscules(std::string_view texte);
// ASCII letters in lower or upper case, every other byte kept: for extensions, tags and words
// of machines (a name people wrote takes `texte_minuscules`).
std::string minuscules_ascii(std::string texte);
std::string majuscules_ascii(std::string texte);
// The text without the ASCII white space (space, tab, line ends, form feed, vertical tab) at
// its two ends; whatever the process's locale says a space is.
std::string sans_blancs(std::string_view texte);
// Number of characters (code points) of a UTF-8 text; a stray byte counts as one.
std::size_t longueur_caracteres(std::string_view texte);

// True when `mot` occurs in `texte` starting at the beginning of a word and ending at the end
// of one (a word is a run of letters and digits, accents included). With `pluriel`, a final
// "s" or "x" after the word is allowed; with `prefixe`, any end of the word is.
bool contient_mot(std::string_view texte, std::string_view mot, bool pluriel = false, bool prefixe = false);

// Natural order: runs of digits compare by their value ("9" < "10" < "010"-ties broken by
// length), everything else code point by code point. Negative, zero or positive.
int comparer_naturel(std::string_view a, std::string_view b);
inline bool avant_naturel(std::string_view a, std::string_view b) { return comparer_naturel(a, b) < 0; }

}  // namespace vireline::ostravel
