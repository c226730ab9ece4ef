/*
 * Slows placed B-roll items on video track 1 through Resolve's SetSpeed, then the sound that goes
 * with them. Each target is found again by identifier, checked, changed and read back, and its
 * name goes to the manual list when the change is not confirmed. A missing speed call is caught in
 * the two small helpers and becomes a flag or a false result. The two input vectors run in
 * parallel: noms[k] names cibles[k], so noms must be at least as long.
 */
#include "ostravel/montage/ralenti.h"

#include <cmath>

#include "ostravel/montage/section.h"
#include "ostravel/resolve/construction.h"

namespace vireline::ostravel::montage {

using namespace resolve;

namespace {

// The speed in percent; nothing when the call is absent or the answer unreadable.
std::optional<double> vitesse(const TimelineItem& item, bool& absent) {
    try {
        Valeur v = item.appeler("GetSpeed");
        return v["Percentage"].nombre();
    } catch (const MethodeAbsente&) {
        // The flag tells the two empty answers apart: without the call the item is given up, while
        // an unreadable speed still lets SetSpeed be tried.
        absent = true;
        return std::nullopt;
    }
}

bool regler_vitesse(const TimelineItem& item, double pourcentage, bool ripple) {
    try {
        Dict d;
        d[Cle(std::string("Percentage"))] = Valeur(pourcentage);
        d[Cle(std::string("RippleTimeline"))] = Valeur(ripple);
        return item.appeler("SetSpeed", Liste{Valeur(std::move(d))}).vrai();
    } catch (const MethodeAbsente&) {
        return false;
    }
}

TimelineItem par_id(const Timeline& timeline, const std::string& id) {
    for (auto& item : list_track_items(timeline, "video", 1))
        if (item.GetUniqueId() == id) return item;
    return TimelineItem();
}

}  // namespace

// The tolerance accepts rates such as 49.95, while 59.94 is refused.
bool cadence_a_ralentir(double fps_source) { return std::fabs(fps_source - RALENTI_SOURCE) <= 0.1; }

Ralentis ralentir_brolls(const Timeline& timeline, const std::vector<Pose>& cibles,
                         const std::vector<std::string>& noms) {
    Ralentis r;
    if (cibles.empty()) return r;
    const std::size_t nombre_avant = list_track_items(timeline, "video", 1).size();
    std::vector<std::string> manuels;
    // The test reads k before decrementing it, so the unsigned index stops cleanly: three targets
    // are handled as 2, 1, 0.
    for (std::size_t k = cibles.size(); k-- > 0;) {
        const Pose& cible = cibles[k];
        TimelineItem item = cible.id.empty() ? TimelineItem() : par_id(timeline, cible.id);
        if (!item) {
            manuels.push_back(noms[k]);
            continue;
        }
        bool absent = false;
        const auto avant = vitesse(item, absent);
        if (absent) {
            r.appel_absent = true;
            manuels.push_back(noms[k]);
            continue;
        }
        // Such an item counts neither as slowed nor as left to do by hand.
        if (avant && std::fabs(*avant - 100.0) > 0.1) continue;  // the editor's own speed
        // Start and length must be read before the change, since the checks below compare against
        // them: an item of 100 frames is confirmed when it reads back between 199 and 201.
        const std::int64_t debut = item.GetStart();
        const std::int64_t duree = item.GetDuration();
        MediaPoolItem media = item.GetMediaPoolItem();
        regler_vitesse(item, 50.0, true);
        // Only a read-back counts: the new speed and a doubled length.
        TimelineItem relu = par_id(timeline, cible.id);
        bool inutile = false;
        const auto apres = relu ? vitesse(relu, inutile) : std::nullopt;
        const bool confirme =
            relu && apres && std::fabs(*apres - 50.0) <= 0.1 && std::llabs(relu.GetDuration() - 2 * duree) <= 1;
        if (!confirme) {
            manuels.push_back(noms[k]);
            continue;
        }
        ++r.appliques;
        const int pistes = timeline.GetTrackCount("audio");
        for (int a = 1; a <= pistes; ++a) {
            for (auto& son : list_track_items(timeline, "audio", a)) {
                if (son.GetStart() != debut) continue;
                MediaPoolItem m = son.GetMediaPoolItem();
                // Sound belongs to the shot when it starts on the same frame and comes from the
                // same media-pool item; a start alone would also catch music or another camera.
                if (!m || !media || m.GetUniqueId() != media.GetUniqueId()) continue;
                bool x = false;
                auto v = vitesse(son, x);
                // Sound already at another speed, for instance 50 %, is left alone, while an
                // unreadable speed is still set. No ripple here: the picture's own has already
                // been requested, and another would move the timeline again.
                if (!v || std::fabs(*v - 100.0) <= 0.1) regler_vitesse(son, 50.0, false);
            }
        }
    }
    // Names were collected from last to first; reading them backwards restores the order of the
    // targets.
    r.a_la_main.assign(manuels.rbegin(), manuels.rend());
    if (list_track_items(timeline, "video", 1).size() != nombre_avant)
        throw MontageImpossible("Des plans ont disparu pendant la mise en ralenti des B-rolls.");
    return r;
}

}  // namespace vireline::ostravel::montage
