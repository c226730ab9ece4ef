/*
 * Turns 16 kHz sound into timed segments and words with whisper.cpp on the CPU. A recognition
 * checks the language, takes the lock, then either hands the whole sound to reconnaitre or first
 * has the voice detector find the voiced stretches, joins them and hands over the joined sound
 * with its table of time points. reconnaitre takes every time through that table, so callers see
 * one time base either way. The lock covers both the recogniser's and the detector's contexts;
 * reconnaitre takes none itself and must be called with it held.
 */
#include "ostravel/parole/moteur_whisper.h"

#include <whisper.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "ostravel/parole/journal_whisper.h"
#include "ostravel/parole/voix_bout_a_bout.h"

namespace vireline::ostravel::parole {

namespace {

// hardware_concurrency may answer 0 when the count is unknown, which becomes 4 threads; otherwise
// the count is capped at 8, so 2 cores give 2 and 16 give 8.
int fils_de_calcul() {
    const unsigned coeurs = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(coeurs == 0 ? 4u : coeurs, 1u, 8u));
}

double secondes(int64_t centisecondes) { return static_cast<double>(centisecondes) / 100.0; }

}  // namespace

void MoteurWhisper::Liberer::operator()(whisper_context* contexte) const { whisper_free(contexte); }

MoteurWhisper::MoteurWhisper(const std::filesystem::path& modele,
                             const std::optional<std::filesystem::path>& modele_voix) {
    taire_journal_whisper();
    whisper_context_params parametres = whisper_context_default_params();
    parametres.use_gpu = false;
    contexte_.reset(whisper_init_from_file_with_params(modele.c_str(), parametres));
    if (!contexte_) {
        throw std::runtime_error("Le modèle de reconnaissance de la parole " + modele.string() + " ne se charge pas.");
    }
    // voix_ stays null without a voice model, and the other methods test it for that. If this load
    // throws, contexte_ is already owned by its member and is freed.
    if (modele_voix) voix_ = std::make_unique<DetecteurVoixSilero>(*modele_voix);
}

std::vector<PlageVoix> MoteurWhisper::plages_voix(std::span<const float> son_16k) {
    // An empty list is also what a sound without voice gives, so a caller cannot tell the two
    // apart from the result.
    if (!voix_) return {};
    std::lock_guard verrou(mutex_);
    return voix_->plages(son_16k);
}

Transcription MoteurWhisper::transcrire(std::span<const float> son_16k, const OptionsTranscription& options) {
    // "auto" is let through by hand because whisper_lang_id knows only real languages and answers
    // a negative number for anything else.
    if (options.langue != "auto" && whisper_lang_id(options.langue.c_str()) < 0) {
        throw std::runtime_error("Langue inconnue de la reconnaissance de la parole : « " + options.langue + " ».");
    }
    std::lock_guard verrou(mutex_);
    Transcription transcription;
    transcription.langue = options.langue;
    // Leaves `voix` unset and the language as asked, so it can still be "auto".
    if (son_16k.empty()) return transcription;

    if (options.filtre_voix && voix_) {
        // Goes to the detector directly and not through plages_voix, which would lock mutex_ a
        // second time on this thread; std::mutex does not allow that. `voix` is set even when no
        // stretch is found, which tells phrases_de that a voice was listened for.
        transcription.voix = voix_->plages(son_16k);
        // One pass over the voiced stretches put end to end, times taken back to the sound's.
        const VoixBoutABout joint =
            voix_bout_a_bout(son_16k, *transcription.voix, whisper_vad_default_params().samples_overlap);
        if (!joint.son.empty()) reconnaitre(joint.son, joint.table, transcription);
    } else {
        reconnaitre(son_16k, {}, transcription);
    }
    return transcription;
}

void MoteurWhisper::reconnaitre(std::span<const float> son, const std::vector<PointTemps>& table,
                                Transcription& sortie) {
    // The language is settled once, on the first window, when it is to be detected.
    const std::string langue = sortie.langue;
    whisper_context* ctx = contexte_.get();
    whisper_full_params parametres = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    parametres.n_threads = fils_de_calcul();
    // whisper.cpp gets a bare pointer here, so it points into the local copy, which outlives the
    // call.
    parametres.language = langue.c_str();
    // Setting this to true would make whisper_full stop once the language is found; with "auto" as
    // the language it detects and then goes on to recognise.
    parametres.detect_language = false;
    parametres.translate = false;
    // Without this the tokens carry no usable t0 and t1, and the words below are timed from them.
    parametres.token_timestamps = true;
    parametres.print_progress = false;
    parametres.print_realtime = false;
    parametres.print_special = false;
    parametres.print_timestamps = false;
    // The context lives on from one call to the next; this keeps the text of an earlier sound from
    // prompting this one.
    parametres.no_context = true;
    parametres.vad = false;  // already done: `son` holds only the voiced stretches
    if (whisper_full(ctx, parametres, son.data(), static_cast<int>(son.size())) != 0) {
        throw std::runtime_error("La reconnaissance de la parole a échoué.");
    }
    if (sortie.langue == "auto") {
        const int langue_detectee = whisper_full_lang_id(ctx);
        if (langue_detectee >= 0) sortie.langue = whisper_lang_str(langue_detectee);
    }
    const whisper_token fin_texte = whisper_token_eot(ctx);
    const int n_segments = whisper_full_n_segments(ctx);
    for (int i = 0; i < n_segments; ++i) {
        Segment segment;
        segment.debut_s = temps_original(table, secondes(whisper_full_get_segment_t0(ctx, i)));
        segment.fin_s = temps_original(table, secondes(whisper_full_get_segment_t1(ctx, i)));
        segment.texte = whisper_full_get_segment_text(ctx, i);
        const int n_jetons = whisper_full_n_tokens(ctx, i);
        for (int j = 0; j < n_jetons; ++j) {
            const whisper_token_data jeton = whisper_full_get_token_data(ctx, i, j);
            // Text tokens have the ids below end-of-text.
            if (jeton.id >= fin_texte) continue;  // timestamps and other special tokens
            const std::string texte = whisper_full_get_token_text(ctx, i, j);
            const double t0 = temps_original(table, secondes(jeton.t0));
            const double t1 = temps_original(table, secondes(jeton.t1));
            // A token that does not start with a space continues the word before it.
            if (segment.mots.empty() || (!texte.empty() && texte.front() == ' ')) {
                segment.mots.push_back({t0, t1, texte});
            } else {
                segment.mots.back().texte += texte;
                // Tokens " bon" (1.0 to 1.2 s) and "jour" (1.2 to 1.5 s) become " bonjour" from
                // 1.0 to 1.5 s, leading space kept. The maximum stops a token that ends earlier
                // from pulling the word's end back.
                segment.mots.back().fin_s = std::max(segment.mots.back().fin_s, t1);
            }
        }
        sortie.segments.push_back(std::move(segment));
    }
}

}  // namespace vireline::ostravel::parole
