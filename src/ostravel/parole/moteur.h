#pragma once
// The speech-recognition seam: 16 kHz mono sound in, timed text out. A back-end is built with
// its model loaded; it keeps it for its whole life, so one engine serves every transcription
// of a process.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vireline::ostravel::parole {

inline constexpr int FREQUENCE_HZ = 16000;  // the only rate the engines take

struct Mot {
    double debut_s = 0.0;
    double fin_s = 0.0;
    std::string texte;  // as recognised, leading space included when the engine gives one
};

// A stretch the recogniser heard as one piece of text, times from the start of the sound.
struct Segment {
    double debut_s = 0.0;
    double fin_s = 0.0;
    std::string texte;
    std::vector<Mot> mots;
};

// A stretch of sound where a voice was heard.
struct PlageVoix {
    double debut_s = 0.0;
    double fin_s = 0.0;
};

struct Transcription {
    std::string langue;  // the language used, detected or given ("fr", "en", ...)
    std::vector<Segment> segments;
    // Where the voice-activity model heard a voice, when the engine listened for it: a segment
    // outside every stretch is text made up from silence or music.
    std::optional<std::vector<PlageVoix>> voix;
};

struct OptionsTranscription {
    std::string langue = "auto";  // "auto": detected from the sound
    bool filtre_voix = true;      // recognise only where the voice-activity model hears a voice
};

class MoteurParole {
public:
    virtual ~MoteurParole() = default;
    // Raises std::runtime_error (French message) when recognition fails.
    virtual Transcription transcrire(std::span<const float> son_16k, const OptionsTranscription& options) = 0;
    // The stretches where a voice is heard; empty when the engine has no voice-activity model.
    virtual std::vector<PlageVoix> plages_voix(std::span<const float> son_16k) = 0;
};

}  // namespace vireline::ostravel::parole
