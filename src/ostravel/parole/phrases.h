#pragma once
// A clip's speech, sentence by sentence: its sound taken out with ffmpeg as 16 kHz mono,
// recognised, and the recogniser's segments made into sentences.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/parole/moteur.h"

namespace vireline::ostravel::parole {

// Start and end in seconds from the beginning of the rush; text trimmed, never empty. Its
// words as recognised (blank ones left out), possibly none.
struct Phrase {
    double debut_s = 0.0;
    double fin_s = 0.0;
    std::string texte;
    std::vector<Mot> mots;
};

struct PhrasesClip {
    std::string langue;  // the language used (detected when asked "auto")
    std::vector<Phrase> phrases;
    std::optional<std::string> raison_sans_son;  // why no sound could be recognised at all
};

// Builds the engine when it is first needed: a clip without sound never loads a model.
using FabriqueMoteur = std::function<MoteurParole&()>;

// Raises std::runtime_error (French) when ffmpeg fails on the file or recognition fails. A file
// without a sound stream, or whose sound gives no sample, is not an error: no sentence and the
// reason in `raison_sans_son`.
PhrasesClip phrases(const std::filesystem::path& clip, const FabriqueMoteur& moteur,
                    const OptionsTranscription& options);

// The segments as sentences: text trimmed, blank words left out, empty ones dropped, those
// outside every voice stretch dropped (when the engine listened for a voice), and a segment that repeats the
// one before it word for word dropped (the recogniser loops that way on noise).
std::vector<Phrase> phrases_de(const Transcription& transcription);

// 83.46 → "01:23.5": rounded to the tenth, minutes on at least two digits.
std::string minutage(double secondes);

}  // namespace vireline::ostravel::parole
