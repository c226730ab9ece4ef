#pragma once
// A sentence cut into subtitles as subtitling practice wants them: at most two lines of 42
// characters, 1 to 6 seconds on screen, cut preferably after punctuation.

#include <cstddef>
#include <string>
#include <vector>

#include "ostravel/parole/phrases.h"
#include "ostravel/sous_titres/sous_titre.h"

namespace vireline::ostravel::sous_titres {

inline constexpr std::size_t LIGNE = 42;  // characters per line
inline constexpr std::size_t LIGNES = 2;  // lines per subtitle
inline constexpr double DUREE_MAX = 6.0;  // seconds
inline constexpr double DUREE_MIN = 1.0;  // seconds

// The subtitles of a sentence in its own language, one line of text each (see en_lignes).
// Cut by its words' times; a sentence without word times is given words by splitting its
// text at white space, its duration shared in proportion to their length. No subtitle holds
// more than LIGNE × LIGNES characters or lasts more than DUREE_MAX, except a single word that
// alone exceeds it.
std::vector<SousTitre> decouper(const parole::Phrase& phrase);

// The text on one line when it fits in LIGNE characters, otherwise on two lines split
// between two words where their lengths are closest (a line over LIGNE counts 1000 more;
// the first split wins a tie). A single word stays as it is.
std::string en_lignes(const std::string& texte);

// Texts split at white space.
std::vector<std::string> mots_du_texte(const std::string& texte);

}  // namespace vireline::ostravel::sous_titres
