#pragma once
// Voice activity with the Silero model in whisper.cpp's ggml format.

#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "ostravel/parole/moteur.h"

struct whisper_vad_context;

namespace vireline::ostravel::parole {

class DetecteurVoixSilero {
public:
    // Raises std::runtime_error (French message) when the file is not such a model.
    explicit DetecteurVoixSilero(const std::filesystem::path& modele);
    std::vector<PlageVoix> plages(std::span<const float> son_16k);

private:
    struct Liberer {
        void operator()(whisper_vad_context* contexte) const;
    };
    std::unique_ptr<whisper_vad_context, Liberer> contexte_;
};

}  // namespace vireline::ostravel::parole
