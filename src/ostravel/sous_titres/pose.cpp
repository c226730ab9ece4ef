/*
 * Imports each language's file into the media pool, finds or creates its track, clears that track,
 * appends the clip and counts what is there. A failed import or a refused track skips the
 * language, which then has no entry in `elements`. Importing comes before clearing, so a file that
 * does not import leaves the earlier subtitles in place.
 */
#include "ostravel/sous_titres/pose.h"

#include "ostravel/resolve/construction.h"
#include "ostravel/sous_titres/repartition.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::sous_titres {

namespace {

constexpr int TYPE_SOUS_TITRES = 3;

// The subtitle track of an earlier run, or a new one named for the language; 0 when Resolve
// refuses the track.
int piste_pour(const resolve::Timeline& timeline, const std::string& langue) {
    const std::string nom = nom_piste(langue);
    const int pistes = timeline.GetTrackCount("subtitle");
    for (int i = 1; i <= pistes; ++i) {
        if (texte_nfc(timeline.GetTrackName("subtitle", i)) == texte_nfc(nom)) return i;
    }
    // The count is checked as well as the answer, because the new track is assumed to be the last
    // one, at index pistes + 1.
    if (!timeline.AddTrack("subtitle", langue) || timeline.GetTrackCount("subtitle") != pistes + 1) return 0;
    timeline.SetTrackName("subtitle", pistes + 1, nom);
    return pistes + 1;
}

}  // namespace

std::string nom_piste(const std::string& langue) { return "Sous-titres " + majuscules_ascii(langue); }

PoseSousTitres poser(const resolve::ProjectContext& contexte,
                     const std::map<std::string, std::filesystem::path>& fichiers) {
    PoseSousTitres pose;
    for (const char* langue : LANGUES) {
        const auto fichier = fichiers.find(langue);
        if (fichier == fichiers.end()) continue;
        const std::vector<resolve::MediaPoolItem> importes =
            contexte.media_pool.ImportMedia({fichier->second.string()});
        if (importes.empty() || !importes.front()) continue;
        const int piste = piste_pour(contexte.timeline, langue);
        if (piste == 0) continue;
        const auto anciens = resolve::list_track_items(contexte.timeline, "subtitle", piste);
        if (!anciens.empty()) contexte.timeline.DeleteClips(anciens);
        resolve::AppendRecord record;
        record.mediaPoolItem = importes.front();
        record.mediaType = TYPE_SOUS_TITRES;
        record.trackIndex = piste;
        // The file's times count from zero, so its clip has to start on the timeline's first frame
        // for them to line up.
        record.recordFrame = contexte.timeline.GetStartFrame();
        contexte.media_pool.AppendToTimeline({record});
        const int places = static_cast<int>(resolve::list_track_items(contexte.timeline, "subtitle", piste).size());
        // Zero is recorded too: it tells a track that stayed empty from a language that was
        // skipped.
        pose.elements[langue] = places;
        if (places > 0) ++pose.pistes;
        else pose.pistes_vides.push_back(nom_piste(langue));
    }
    return pose;
}

}  // namespace vireline::ostravel::sous_titres
