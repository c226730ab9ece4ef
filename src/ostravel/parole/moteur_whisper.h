#pragma once
// The speech engine on whisper.cpp (CPU). Voice activity, when a Silero model is given, is
// found first; only the voiced stretches, put end to end, are recognised, so that silence and
// music never reach the recogniser; every time given back is a time of the whole sound.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "ostravel/parole/moteur.h"
#include "ostravel/parole/voix_bout_a_bout.h"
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
    // Recognises `son` into `sortie`, its times taken to the whole sound's through `table`
    // (empty: `son` is the whole sound).
    void reconnaitre(std::span<const float> son, const std::vector<PointTemps>& table, Transcription& sortie);

    std::mutex mutex_;  // a whisper context runs one recognition at a time
    std::unique_ptr<whisper_context, Liberer> contexte_;
    std::unique_ptr<DetecteurVoixSilero> voix_;
};

}  // namespace vireline::ostravel::parole
