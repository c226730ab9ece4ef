/*
 * Walks the timeline's audio tracks and turns each usable item into a source range plus a timeline
 * position, all in seconds. An item must pass three filters in turn: a media pool clip with
 * pictures, a non-empty file path, and a key not met before. Positions are counted from the
 * timeline's start frame, which need not be zero.
 */
#include "ostravel/sous_titres/paroles_timeline.h"

#include <cmath>
#include <set>
#include <tuple>

#include "ostravel/resolve/construction.h"
#include "ostravel/resolve/temps_source.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::sous_titres {

bool type_avec_image(const std::string& type) { return texte_minuscules(type).find("video") != std::string::npos; }

std::vector<MorceauParole> paroles_de_la_timeline(const resolve::Timeline& timeline, double fps) {
    std::vector<MorceauParole> morceaux;
    std::set<std::tuple<std::string, long long, std::int64_t>> vus;
    const std::int64_t origine = timeline.GetStartFrame();
    const int pistes = timeline.GetTrackCount("audio");
    for (int piste = 1; piste <= pistes; ++piste) {
        for (const resolve::TimelineItem& item : resolve::list_track_items(timeline, "audio", piste)) {
            const resolve::MediaPoolItem media = item.GetMediaPoolItem();
            if (!media || !type_avec_image(media.GetClipProperty("Type"))) continue;
            const std::string chemin = media.GetClipProperty("File Path");
            if (chemin.empty()) continue;
            const resolve::SourceSeconds source = resolve::source_seconds(item, fps, "audio");
            const double duree_s = static_cast<double>(item.GetDuration()) / fps;
            // The source start is rounded to hundredths of a second, so 12.3399 and 12.3401 both
            // give 1234 and count as one; the timeline start must match to the frame.
            const auto cle = std::make_tuple(texte_nfc(chemin), std::llround(source.in_s * 100.0), item.GetStart());
            if (!vus.insert(cle).second) continue;
            morceaux.push_back(
                {chemin, source.in_s, source.in_s + duree_s, static_cast<double>(item.GetStart() - origine) / fps});
        }
    }
    return morceaux;
}

}  // namespace vireline::ostravel::sous_titres
