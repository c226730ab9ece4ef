/*
 * Puts the sentences of transcribed clips on the timeline as markers. Clips are first indexed by
 * normalised path; each item then looks up its own media there, and the sentences that start
 * within its source span are converted from rush time to timeline frames.
 */
#include "ostravel/parole/marqueurs.h"

#include <map>

#include "ostravel/premiere/texte_xml.h"
#include "ostravel/resolve/images.h"
#include "ostravel/resolve/temps_source.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::parole {

int marquer(const resolve::Timeline& timeline, const std::vector<resolve::TimelineItem>& items,
            const std::vector<ClipTranscrit>& transcriptions, double fps) {
    // Points into `transcriptions` without copying the sentences. If a path comes twice, emplace
    // keeps the first.
    std::map<std::string, const std::vector<Phrase>*> par_chemin;
    for (const ClipTranscrit& clip : transcriptions)
        par_chemin.emplace(texte_nfc(clip.chemin.string()), &clip.transcription.phrases);

    // Marker frames count from the start of the timeline, whereas item positions include its start
    // frame.
    const std::int64_t origine = timeline.GetStartFrame();
    int acceptes = 0;
    for (const resolve::TimelineItem& item : items) {
        const resolve::MediaPoolItem media = item.GetMediaPoolItem();
        if (!media) continue;
        const auto phrases = par_chemin.find(texte_nfc(media.GetClipProperty("File Path")));
        if (phrases == par_chemin.end()) continue;
        const resolve::SourceSeconds source = resolve::source_seconds(item, fps, "video");
        const double longueur_s = static_cast<double>(item.GetDuration()) / fps;
        // A retimed item plays its source span in another time: spread over its length.
        const double echelle =
            source.retimed && source.out_s > source.in_s ? longueur_s / (source.out_s - source.in_s) : 1.0;
        // A retimed item using 10 s to 20 s of its rush over 5 s has a scale of 0.5 and ends at 10
        // + 5 / 0.5 = 20 s; a sentence at 14 s falls 2 s into the item.
        const double fin_s = source.in_s + longueur_s / echelle;
        for (const Phrase& phrase : *phrases->second) {
            if (phrase.debut_s < source.in_s || phrase.debut_s >= fin_s) continue;
            const std::int64_t image =
                item.GetStart() - origine + resolve::seconds_to_frames((phrase.debut_s - source.in_s) * echelle, fps);
            if (timeline.AddMarker(image, COULEUR_MARQUEUR,
                                   premiere::premiers_caracteres(phrase.texte, LONGUEUR_NOM_MARQUEUR), phrase.texte,
                                   1)) {
                ++acceptes;
            }
        }
    }
    return acceptes;
}

}  // namespace vireline::ostravel::parole
