/*
 * Gives placed items their colours and markers. For the assembled timeline, items are read back
 * from the track and matched to the placed poses by identifier, then each section is coloured and
 * its first item marked if asked. The removed pieces get a timeline of their own, where each one
 * carries the colour and marker of its reason.
 */
#include "ostravel/montage/habillage.h"

#include <map>

#include "ostravel/montage/couleurs.h"
#include "ostravel/montage/projet_resolve.h"
#include "ostravel/resolve/construction.h"

namespace vireline::ostravel::montage {

using namespace resolve;

namespace {

// Items without an identifier are left out, so habiller uses the handle stored in the pose for
// them.
std::map<std::string, TimelineItem> items_par_id(const Timeline& timeline) {
    std::map<std::string, TimelineItem> out;
    for (auto& item : list_track_items(timeline, "video", 1)) {
        std::string id = item.GetUniqueId();
        if (!id.empty()) out.emplace(std::move(id), std::move(item));
    }
    return out;
}

}  // namespace

std::string couleur_placee(const Section& section, std::size_t n) {
    std::string c = couleur(section);
    // The palette starts over when the sections outnumber its colours.
    return c.empty() ? PALETTE()[n % PALETTE().size()] : c;
}

int habiller(const Timeline& timeline, const std::vector<SectionPlacee>& placees) {
    const auto items = items_par_id(timeline);
    // Marker positions count from the timeline's start, while item positions include it. On a
    // timeline starting at 86400, an item at 86500 needs its marker at 100.
    const std::int64_t origine = timeline.GetStartFrame();
    int marqueurs = 0;
    std::size_t n = 0;
    for (const auto& placee : placees) {
        // Skipped before n moves on, so an empty section does not use up a palette colour.
        if (placee.poses.empty()) continue;
        const std::string teinte = couleur_placee(placee.section, n++);
        TimelineItem premier;
        for (const auto& pose : placee.poses) {
            auto it = items.find(pose.id);
            TimelineItem item = it != items.end() ? it->second : pose.item;
            if (!item) continue;
            item.SetClipColor(teinte);
            if (!premier) premier = item;
        }
        if (premier && placee.section.marqueur &&
            timeline.AddMarker(premier.GetStart() - origine, couleur_marqueur(teinte), placee.section.nom, "", 1,
                               MARQUE_VIRELINE)) {
            ++marqueurs;
        }
    }
    return marqueurs;
}

TimelineChutes _timeline_des_chutes(const Project& projet, const MediaPool& pool, const std::string& base,
                                    const std::string& cadence, double fps_timeline, std::vector<Plan> chutes) {
    TimelineChutes t;
    pool.SetCurrentFolder(pool.GetRootFolder());
    Timeline timeline = nouvelle_timeline(projet, pool, base + " — chutes", cadence);
    if (!timeline) return t;
    t.nom = timeline.GetName();
    Poseur poseur(pool, timeline, fps_timeline);
    const auto poses = poseur.poser(chutes);
    const std::int64_t origine = timeline.GetStartFrame();
    for (const auto& pose : poses) {
        // pose.plan is an index into chutes, which must keep its order after placement.
        const Plan& p = chutes[pose.plan];
        const std::string teinte = couleur_chute(p.raison);
        pose.item.SetClipColor(teinte);
        timeline.AddMarker(pose.debut_tl - origine, couleur_marqueur(teinte), p.raison, p.nom, 1, MARQUE_VIRELINE);
    }
    t.placees = static_cast<int>(poses.size());
    return t;
}

}  // namespace vireline::ostravel::montage
