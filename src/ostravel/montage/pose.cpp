/*
 * Appends pieces to video track 1 and counts as placed just what a read of that track shows. poser
 * splits the list into batches around plans whose end reaches the clip's frame count, and
 * poser_lot sends a batch and matches it against the track. What the first such plan teaches is
 * remembered in the Poseur for later calls. verifier_apres_sauvegarde repeats the check after a
 * save, by start and length.
 */
#include "ostravel/montage/pose.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "ostravel/fondation/temps.h"
#include "ostravel/montage/projet_resolve.h"
#include "ostravel/resolve/construction.h"

namespace vireline::ostravel::montage {

using namespace resolve;

namespace {

bool fin_egale(const Plan& p) { return p.fin > 0 && p.images_clip > 0 && p.fin >= p.images_clip; }

AppendRecord enregistrement(const Plan& p) {
    AppendRecord r;
    r.mediaPoolItem = p.item;
    if (p.fin > 0) {
        r.startFrame = p.debut;
        r.endFrame = p.fin;
    }
    return r;
}

// An empty track ends at the timeline's start frame, which need not be 0.
std::int64_t fin_de_piste(const Timeline& timeline) {
    auto items = list_track_items(timeline, "video", 1);
    std::int64_t fin = timeline.GetStartFrame();
    for (const auto& i : items) fin = std::max(fin, i.GetEnd());
    return fin;
}

std::string chemin_de(const TimelineItem& item) {
    MediaPoolItem m = item.GetMediaPoolItem();
    return m ? m.GetClipProperty("File Path") : std::string();
}

}  // namespace

// 100 source frames at 50 per second last 2 seconds, so 50 frames are expected at 25.
std::int64_t duree_attendue(const Plan& plan, double fps_timeline) {
    if (plan.fin <= 0) return 0;
    return fondation::images_de_secondes(
        fondation::secondes_d_images(static_cast<double>(plan.fin - plan.debut), plan.fps_source), fps_timeline);
}

Poseur::Poseur(MediaPool pool, Timeline timeline, double fps_timeline)
    : pool_(std::move(pool)), timeline_(std::move(timeline)), fps_timeline_(fps_timeline) {}

std::vector<Pose> Poseur::poser_lot(const std::vector<Plan>& plans, std::size_t premier, std::size_t nombre) {
    if (nombre == 0) return {};
    const std::int64_t avant = fin_de_piste(timeline_);
    std::vector<AppendRecord> records;
    for (std::size_t i = premier; i < premier + nombre; ++i) records.push_back(enregistrement(plans[i]));
    // The answer is not evidence either way: only the track read below counts.
    pool_.AppendToTimeline(records);

    std::vector<TimelineItem> nouveaux;
    // Starting at the old end or later marks an item as new.
    for (auto& item : list_track_items(timeline_, "video", 1))
        if (item.GetStart() >= avant) nouveaux.push_back(std::move(item));

    std::vector<Pose> poses;
    std::size_t j = 0;
    // Moves on just when a plan is matched, so a refused plan leaves no gap: from 100, with plans
    // of 50, 70 and 30 and the second refused, the third is looked for at 150.
    std::int64_t attendu_debut = avant;
    for (std::size_t i = premier; i < premier + nombre; ++i) {
        const Plan& p = plans[i];
        const std::int64_t duree = duree_attendue(p, fps_timeline_);
        const bool meme_cadence = std::fabs(p.fps_source - fps_timeline_) < 0.01;
        for (std::size_t k = j; k < nouveaux.size(); ++k) {
            const TimelineItem& item = nouveaux[k];
            const std::int64_t debut = item.GetStart();
            // End to end: the next record starts where the last placed one ended.
            if (debut != attendu_debut) continue;
            const std::int64_t d = item.GetDuration();
            // One frame of difference is allowed for rounding between rates; a plan without a
            // range has no expected length to compare.
            if (duree > 0 && std::llabs(d - duree) > 1) continue;
            // Source and timeline frames are the same unit just at equal rates, so the offset is
            // checked there alone.
            if (duree > 0 && meme_cadence && item.GetLeftOffset() != p.debut) continue;
            if (cle_chemin(chemin_de(item)) != cle_chemin(p.chemin)) continue;
            poses.push_back({i, item, item.GetUniqueId(), debut, d});
            attendu_debut = debut + d;
            j = k + 1;
            break;
        }
    }
    return poses;
}

std::vector<Pose> Poseur::poser(std::vector<Plan>& plans) {
    std::vector<Pose> poses;
    std::size_t debut_lot = 0;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (!fin_egale(plans[i])) continue;
        if (fin_egale_acceptee_ == false) {
            // With 250 frames, an end of 250 becomes 249, but a plan keeps at least one frame.
            plans[i].fin = std::max(plans[i].debut + 1, plans[i].images_clip - 1);
            continue;
        }
        if (fin_egale_acceptee_ == true) continue;
        // Unknown yet: this plan goes alone, after the plans before it, so that a refusal
        // costs nothing else and a second try lands in its place.
        auto avant = poser_lot(plans, debut_lot, i - debut_lot);
        poses.insert(poses.end(), avant.begin(), avant.end());
        auto seul = poser_lot(plans, i, 1);
        debut_lot = i + 1;
        fin_egale_acceptee_ = !seul.empty();
        // Retried one frame shorter if a frame remains: a piece from 249 to 250 cannot shrink, so
        // it gets no placement.
        if (seul.empty() && plans[i].fin - 1 > plans[i].debut) {
            plans[i].fin -= 1;
            seul = poser_lot(plans, i, 1);
        }
        poses.insert(poses.end(), seul.begin(), seul.end());
    }
    auto reste = poser_lot(plans, debut_lot, plans.size() - debut_lot);
    poses.insert(poses.end(), reste.begin(), reste.end());
    return poses;
}

std::vector<Pose> verifier_apres_sauvegarde(const ProjectManager& pm, const Timeline& timeline,
                                            const std::vector<Pose>& poses) {
    pm.SaveProject();
    std::map<std::int64_t, TimelineItem> par_debut;
    // Keyed by start, as items on one track do not overlap.
    for (auto& item : list_track_items(timeline, "video", 1)) par_debut.emplace(item.GetStart(), std::move(item));
    std::vector<Pose> restent;
    for (const auto& p : poses) {
        auto it = par_debut.find(p.debut_tl);
        if (it == par_debut.end() || it->second.GetDuration() != p.duree_tl) continue;
        Pose q = p;
        q.item = it->second;
        q.id = q.item.GetUniqueId();
        restent.push_back(std::move(q));
    }
    return restent;
}

}  // namespace vireline::ostravel::montage
