/*
 * Finds the stretches of a sound that hold voice, using whisper.cpp's voice detection on the CPU.
 * The model is loaded once at construction, and each call runs it over a whole sound and returns
 * times in seconds.
 */
#include "ostravel/parole/voix_silero.h"

#include <whisper.h>

#include <stdexcept>

#include "ostravel/parole/journal_whisper.h"

namespace vireline::ostravel::parole {

void DetecteurVoixSilero::Liberer::operator()(whisper_vad_context* contexte) const { whisper_vad_free(contexte); }

DetecteurVoixSilero::DetecteurVoixSilero(const std::filesystem::path& modele) {
    taire_journal_whisper();
    whisper_vad_context_params parametres = whisper_vad_default_context_params();
    parametres.use_gpu = false;
    contexte_.reset(whisper_vad_init_from_file_with_params(modele.c_str(), parametres));
    if (!contexte_) {
        throw std::runtime_error("Le modèle de détection de voix " + modele.string() + " ne se charge pas.");
    }
}

// Takes no lock although it works on the one shared context; MoteurWhisper calls it with its own
// mutex held.
std::vector<PlageVoix> DetecteurVoixSilero::plages(std::span<const float> son_16k) {
    std::vector<PlageVoix> plages;
    if (son_16k.empty()) return plages;
    // Owns the list whisper.cpp allocates, so it is freed even if push_back throws.
    struct LibererSegments {
        void operator()(whisper_vad_segments* s) const { whisper_vad_free_segments(s); }
    };
    std::unique_ptr<whisper_vad_segments, LibererSegments> segments(whisper_vad_segments_from_samples(
        contexte_.get(), whisper_vad_default_params(), son_16k.data(), static_cast<int>(son_16k.size())));
    // Null means the detection failed; a sound without voice gives a list of zero segments and so
    // an empty result.
    if (!segments) throw std::runtime_error("La détection de voix a échoué.");
    const int n = whisper_vad_segments_n_segments(segments.get());
    for (int i = 0; i < n; ++i) {
        // whisper.cpp gives these in centiseconds.
        plages.push_back({whisper_vad_segments_get_segment_t0(segments.get(), i) / 100.0,
                          whisper_vad_segments_get_segment_t1(segments.get(), i) / 100.0});
    }
    return plages;
}

}  // namespace vireline::ostravel::parole
