/*
 * Walks the video tracks of a timeline and gathers the clips backed by a file on disk, each with
 * its place in timeline frames and its used stretch of the file in seconds, then sorts them by
 * start.
 */
#include "ostravel/personnes/plans.h"

#include <algorithm>
#include <filesystem>

#include "ostravel/resolve/construction.h"
#include "ostravel/resolve/temps_source.h"

namespace vireline::ostravel::personnes {

std::vector<PlanTimeline> plans_de_la_timeline(const resolve::Timeline& timeline, double fps) {
    std::vector<PlanTimeline> plans;
    const int pistes = timeline.GetTrackCount("video");
    for (int piste = 1; piste <= pistes; ++piste)
        for (const auto& item : timeline.GetItemListInTrack("video", piste)) {
            const resolve::MediaPoolItem media = item.GetMediaPoolItem();
            if (!media) continue;
            const std::string chemin = resolve::get_source_file_path(media);
            std::error_code ec;
            // With the error code, a path that cannot be examined is skipped like a missing file
            // instead of raising.
            if (!std::filesystem::is_regular_file(chemin, ec)) continue;
            PlanTimeline p;
            p.item = item;
            p.uid = item.GetUniqueId();
            p.nom = item.GetName();
            p.chemin = chemin;
            p.start = item.GetStart();
            p.duree = item.GetDuration();
            const resolve::SourceSeconds s = resolve::source_seconds(item, fps, "video");
            // The two points are put in ascending order: in at 12 s and out at 8 s become a start
            // of 8 s and a length of 4 s.
            p.debut_s = std::min(s.in_s, s.out_s);
            p.duree_s = std::max(s.in_s, s.out_s) - p.debut_s;
            plans.push_back(std::move(p));
        }
    std::stable_sort(plans.begin(), plans.end(),
                     [](const PlanTimeline& a, const PlanTimeline& b) { return a.start < b.start; });
    return plans;
}

}  // namespace vireline::ostravel::personnes
