#pragma once
// Subtitle files in the SRT format, written the same way whatever the process locale:
//
//   1
//   00:00:01,000 --> 00:00:03,200
//   Bonjour à tous.
//
//   2
//   ...
//
// Blocks in ascending start order, numbered from 1, separated by one empty line; the text
// ends right after the last subtitle's line feed. UTF-8, no byte-order mark.

#include <filesystem>
#include <string>
#include <vector>

#include "ostravel/sous_titres/sous_titre.h"

namespace vireline::ostravel::sous_titres {

// "HH:MM:SS,mmm": the time in whole milliseconds (nearest, ties to even; negative or not a
// number → 0), hours on at least two digits. 3725.5 → "01:02:05,500".
std::string horodatage_srt(double secondes);

// The file's text. Subtitles are written as given (times are not lengthened): an end before
// its start is written as the start. Line breaks inside a text are kept (one or two lines),
// but an empty line, which would end the block early, is removed; a subtitle without any
// text is left out so that the numbering stays continuous.
std::string texte_srt(std::vector<SousTitre> sous_titres);

// Writes texte_srt(sous_titres) to `chemin`, whole or not at all, replacing a previous file.
// Raises std::runtime_error (French) when the file cannot be written.
void ecrire_srt(const std::filesystem::path& chemin, const std::vector<SousTitre>& sous_titres);

}  // namespace vireline::ostravel::sous_titres
