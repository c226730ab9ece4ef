#pragma once
// The speech engine on whisper.cpp (CPU). Voice activity, when a Silero model is given, is
// found first; only the voiced stretches are recognised, a few at a time, so that silence and
// music never reach the recogniser and every time stays a time of the whole sound.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "ostravel/parole/moteur.h"
#include "ostravel/parole/voix_silero.h"

struct whisper_context;

namespace vireline::ostravel::parole {

class MoteurWhisper : public MoteurParole {
public:
    // Loads both models. Raises std::runtime_error (French message) when one does not load.
    MoteurWhisper(const std::filesystem::path& modele, const std::optional<std::filesystem::path>& modele_voix);

    Transcription transcrire(std::span<const float> son_16k, const OptionsTranscription& options) override;
    std::vector<PlageVoix> plages_voix(std::span<const float> son_16k) override;

private:
    struct Liberer {
        void operator()(whisper_context* contexte) const;
    };
    // Recognises `morceau`, which starts at `debut_s` in the whole sound, into `sortie`.
    void reconnaitre(std::span<const float> morceau, double debut_s, const std::string& langue, Transcription& sortie);

    std::mutex mutex_;  // a whisper context runs one recognition at a time
    std::unique_ptr<whisper_context, Liberer> contexte_;
    std::unique_ptr<DetecteurVoixSilero> voix_;
};

// Groups voiced stretches into pieces of at most `longueur_max_s` (a longer stretch stays
// whole): the recogniser works on 30 s windows, so each piece costs about one window.
std::vector<PlageVoix> regrouper_plages(const std::vector<PlageVoix>& plages, double longueur_max_s);

}  // namespace vireline::ostravel::parole
