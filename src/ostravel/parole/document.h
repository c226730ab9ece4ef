#pragma once
// The transcription document: every speech clip's sentences with their times in the rush, for
// the editor to read instead of listening again.

#include <filesystem>
#include <string>
#include <vector>

#include "ostravel/parole/phrases.h"

namespace vireline::ostravel::parole {

inline constexpr const char* DOCUMENT = "Transcription face caméra.txt";

// One clip as transcribed, in the order of transcription.
struct ClipTranscrit {
    std::filesystem::path chemin;
    PhrasesClip transcription;
};

// The text: the two heading lines, an empty line, then per clip "== name ==", its
// "[start → end] text" lines or "(aucune parole)" (followed by " : reason" when the clip had
// no sound to hear), and an empty line. Ends with a line feed.
std::string texte_document(const std::vector<ClipTranscrit>& clips);

// Writes texte_document into `dossier`/DOCUMENT, whole or not at all, replacing an earlier one.
// Returns its path. Raises std::runtime_error (French) when it cannot be written.
std::filesystem::path ecrire(const std::filesystem::path& dossier, const std::vector<ClipTranscrit>& clips);

}  // namespace vireline::ostravel::parole
