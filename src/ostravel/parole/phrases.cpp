/*
 * Takes a clip from file to sentences: ffprobe tells whether it has a sound stream, ffmpeg decodes
 * it, the engine transcribes it, and phrases_de filters the segments. A clip without sound leaves
 * early with a reason instead of an exception, before the engine is asked for. phrases_de works on
 * a transcription alone, with no file or engine, and minutage formats a time for reading.
 */
#include "ostravel/parole/phrases.h"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "ostravel/fondation/decodage_pcm.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::parole {

namespace {

// Empty when the file has at least one sound stream.
std::optional<std::string> absence_de_son(const std::filesystem::path& clip) {
    const fondation::RunResult sonde =
        fondation::run({fondation::find_tool("ffprobe"), "-v", "error", "-select_streams", "a", "-show_entries",
                        "stream=index", "-of", "csv=p=0", clip.string()});
    if (sonde.returncode != 0) {
        throw std::runtime_error("ffprobe ne lit pas " + clip.string() + " : " + sans_blancs(sonde.stderr_text));
    }
    // ffprobe prints one index per sound stream, so a blank output with a zero return code means
    // there is none.
    if (sans_blancs(sonde.stdout_text).empty()) return "le fichier n'a aucune piste son";
    return std::nullopt;
}

// A segment is heard when a voice stretch covers at least 0.1 s of it (half of it when it is
// shorter): the recogniser's times are not exact to the frame.
bool dans_la_voix(const Segment& segment, const std::vector<PlageVoix>& voix) {
    const double duree_s = std::max(0.0, segment.fin_s - segment.debut_s);
    // A 2 s segment needs 0.1 s of voice, a 0.12 s one only 0.06 s.
    const double seuil_s = std::min(0.1, duree_s / 2.0);
    double couvert_s = 0.0;
    for (const PlageVoix& plage : voix) {
        couvert_s += std::max(0.0, std::min(plage.fin_s, segment.fin_s) - std::max(plage.debut_s, segment.debut_s));
    }
    // The first test matters for a segment of zero length: its threshold is 0, which no voice at
    // all would reach.
    return couvert_s > 0.0 && couvert_s >= seuil_s;
}

}  // namespace

PhrasesClip phrases(const std::filesystem::path& clip, const FabriqueMoteur& moteur,
                    const OptionsTranscription& options) {
    PhrasesClip resultat;
    // The early returns below keep this value, so a clip without sound can report "auto".
    resultat.langue = options.langue;
    if (auto raison = absence_de_son(clip)) {
        resultat.raison_sans_son = *raison;
        return resultat;
    }
    const fondation::DecodagePcm son = fondation::decoder_pcm_mono(clip.string(), FREQUENCE_HZ);
    if (son.execution.returncode != 0) {
        throw std::runtime_error("ffmpeg n'extrait pas le son de " + clip.string() + " : " +
                                 sans_blancs(son.execution.stderr_text));
    }
    if (son.echantillons.empty()) {
        resultat.raison_sans_son = "ffmpeg n'a lu aucun échantillon de son dans le fichier";
        return resultat;
    }
    const Transcription transcription = moteur().transcrire(son.echantillons, options);
    resultat.langue = transcription.langue;
    resultat.phrases = phrases_de(transcription);
    return resultat;
}

std::vector<Phrase> phrases_de(const Transcription& transcription) {
    std::vector<Phrase> phrases;
    for (const Segment& segment : transcription.segments) {
        std::string texte = sans_blancs(segment.texte);
        if (texte.empty()) continue;
        // With `voix` unset every segment passes; with `voix` set but empty none does.
        if (transcription.voix && !dans_la_voix(segment, *transcription.voix)) continue;
        // Compares with the last sentence kept, not the last segment, so "Oui.", a blank and
        // "Oui." give one sentence. It keeps the times of the first; the repeat does not extend
        // it.
        if (!phrases.empty() && phrases.back().texte == texte) continue;
        Phrase phrase{segment.debut_s, segment.fin_s, std::move(texte), {}};
        for (const Mot& mot : segment.mots) {
            if (!sans_blancs(mot.texte).empty()) phrase.mots.push_back(mot);
        }
        phrases.push_back(std::move(phrase));
    }
    return phrases;
}

std::string minutage(double secondes) {
    // Rounding comes before the split so that the carry reaches the minutes: 59.97 s is 600 tenths
    // and gives "01:00.0", not "00:60.0". Negative times count as 0.
    const auto dixiemes = static_cast<long long>(std::llround(std::max(0.0, secondes) * 10.0));
    const long long minutes = dixiemes / 600;
    const long long reste = dixiemes % 600;
    return fmt::format("{:02d}:{:02d}.{}", minutes, reste / 10, reste % 10);
}

}  // namespace vireline::ostravel::parole
