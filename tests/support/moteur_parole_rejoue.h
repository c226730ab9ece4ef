#pragma once
// A speech engine that replays a transcript file: the tests' stand-in for a real recogniser.
// It never listens to the sound; it only records what it was given.
//
// {"langue": "fr",                                 the language it "detects" when asked "auto"
//  "segments": [{"mots": [[debut_s, fin_s, "mot"], …]}, …],
//  "voix": [[debut_s, fin_s], …]}                   its voice-activity answer (optional)
// A segment's text is its words joined by spaces; its times are its first and last word's.
// A segment may give "texte" instead of words (times then in "debut_s" and "fin_s").
// With "voix", the transcription says it listened for a voice there (segments outside are
// then made up). Several rushes: {"rushes": [{"duree_s": 2.0, …a transcript…}, …]}, the one
// whose duration is nearest the sound's is replayed (the engine never sees a file name).

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/parole/moteur.h"

namespace vireline::test {

class MoteurParoleRejoue : public ostravel::parole::MoteurParole {
public:
    explicit MoteurParoleRejoue(const nlohmann::json& transcript);
    // Raises (French message) when the file cannot be read or is not such a transcript.
    static MoteurParoleRejoue depuis_fichier(const std::filesystem::path& fichier);

    ostravel::parole::Transcription transcrire(std::span<const float> son_16k,
                                               const ostravel::parole::OptionsTranscription& options) override;
    std::vector<ostravel::parole::PlageVoix> plages_voix(std::span<const float> son_16k) override;

    struct Appel {
        std::size_t echantillons = 0;
        std::string langue;
    };
    const std::vector<Appel>& appels() const { return appels_; }

private:
    struct Rush {
        double duree_s = 0.0;
        ostravel::parole::Transcription transcription;
    };
    std::vector<Rush> rushes_;
    std::vector<Appel> appels_;
};

}  // namespace vireline::test
