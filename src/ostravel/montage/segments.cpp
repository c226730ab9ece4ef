/*
 * Turns the clips of a section into timeline records, some kept and some removed with a reason.
 * Measuring runs on several workers and fills one MesurePlan per clip; a sequential pass then
 * follows the verdict on each clip and converts its pieces from seconds to frames. A failed
 * measurement does not lose the shot: it becomes an unmeasured MesurePlan, and the clip is kept
 * whole. Each record carries the index of its clip, which ties it back to the input.
 */
#include "ostravel/montage/segments.h"

#include <algorithm>

#include "ostravel/beat/media_info.h"
#include "ostravel/contenu/contenu.h"
#include "ostravel/contenu/contenu_regards.h"
#include "ostravel/coupe/decouper.h"
#include "ostravel/coupe/sol.h"
#include "ostravel/coupe/verdict.h"
#include "ostravel/en_parallele.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/metadonnees.h"
#include "ostravel/montage/images_reelles.h"
#include "ostravel/resolve/images.h"

namespace vireline::ostravel::montage {

MesurePlan mesurer_plan(const std::string& chemin, bool broll, bool parole) {
    DureeEtImages sonde;
    try {
        sonde = duree_et_images(chemin);
    } catch (const std::exception&) {
        return MesurePlan{};
    }
    if (!sonde.duree_s) return MesurePlan{};
    try {
        MesurePlan m = mesurer_plan_de_duree(chemin, *sonde.duree_s, broll, parole);
        // The picture count comes from the probe, so it is added even when the trimming failed and
        // the plan came back unmeasured.
        m.images = sonde.images;
        return m;
    } catch (const std::exception&) {
        // Standard exceptions let through by the inner function end here, which keeps the promise
        // that a Mesureur does not throw.
        return MesurePlan{};
    }
}

MesurePlan mesurer_plan_de_duree(const std::string& chemin, double duree_s, bool broll, bool parole) {
    MesurePlan m;
    try {
        m.duree_s = duree_s;
        m.decoupe = coupe::decouper_plan(chemin, m.duree_s, broll, parole);
        m.mesure = true;
    } catch (const fondation::FFmpegNotFoundError&) {
        // This handler must stay ahead of the general one, or a missing ffmpeg would pass for a
        // shot that could not be measured.
        throw;
    } catch (const std::exception&) {
        return MesurePlan{};
    }
    if (!parole && !m.decoupe.morceaux.empty() && contenu::disponible()) {
        try {
            if (!est_drone(chemin)) {
                // The trimming may already have removed pieces. Only those added from this
                // position on are looked at, so m.sols counts what the floor-or-ceiling rule
                // removed.
                const std::size_t avant = m.decoupe.chutes.size();
                coupe::retirer_sol_et_plafond(m.decoupe, contenu::regards(chemin));
                for (std::size_t i = avant; i < m.decoupe.chutes.size(); ++i)
                    m.sols += m.decoupe.chutes[i].raison == coupe::RAISON_SOL ? 1 : 0;
            }
        } catch (const std::exception&) {
            // the pieces stay as the trimming left them
        }
    }
    return m;
}

// A count of zero or less is treated as unknown: 250 and 248 give 248, 0 and 248 give 248, and 250
// without a counted value gives 250.
std::int64_t ClipAPlacer::borne() const {
    std::int64_t b = images_clip;
    if (images_reelles && *images_reelles > 0) b = b > 0 ? std::min(b, *images_reelles) : *images_reelles;
    return b;
}

Plan ClipAPlacer::entier() const {
    Plan p;
    p.item = item;
    p.chemin = chemin;
    p.nom = nom;
    p.fps_source = fps;
    p.images_clip = images_clip;
    p.debut = 0;
    p.fin = borne();  // 0 when unknown: the whole clip without a range
    return p;
}

std::optional<Plan> plan_du_morceau(const ClipAPlacer& clip, const coupe::Morceau& morceau) {
    Plan p = clip.entier();
    const std::int64_t borne = clip.borne();
    p.debut = resolve::seconds_to_frames(morceau.debut, clip.fps);
    // At 25 fps a piece from 1 s to 3 s gives frames 25 to 75. The minimum of debut + 1 keeps a
    // very short piece from rounding to an empty range.
    p.fin = std::max(p.debut + 1, resolve::seconds_to_frames(morceau.fin, clip.fps));
    if (borne > 0) {
        // With a limit of 60 the piece above ends at 60; with a limit of 25 it is dropped. Since
        // debut is below the limit here, the clamped end still lies after it.
        if (p.debut >= borne) return std::nullopt;
        p.fin = std::min(p.fin, borne);
    }
    return p;
}

Coupes _segments_coupes(const std::vector<ClipAPlacer>& clips, const Mesureur& mesureur, bool broll, bool parole,
                        const Progression& progression, int& fait, int total) {
    // The vector has its full size before the workers start, and each writes only its own slot, so
    // no lock is needed and the results stay in clip order.
    std::vector<MesurePlan> mesures(clips.size());
    en_parallele(clips.size(), OUVRIERS_MESURE, [&](std::size_t i) {
        try {
            mesures[i] = mesureur(clips[i].chemin, broll, parole);
        } catch (const std::exception&) {
            mesures[i] = MesurePlan{};
        }
    });
    return _segments_coupes(clips, mesures, progression, fait, total);
}

Coupes _segments_coupes(const std::vector<ClipAPlacer>& clips, const std::vector<MesurePlan>& mesures,
                        const Progression& progression, int& fait, int total) {
    Coupes c;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        ++fait;
        if (progression) progression(fait, total, "Mesure des plans");
        const ClipAPlacer& clip = clips[i];
        const MesurePlan& m = mesures[i];
        if (!m.mesure || m.duree_s <= 0) {
            c.gardes.push_back(clip.entier());
            c.gardes.back().clip = i;
            continue;
        }
        // Removed pieces are recorded before the verdict is looked at, so a clip that is discarded
        // below still leaves them in chutes.
        for (const auto& chute : coupe::chutes_dans_l_ordre(m.decoupe)) {
            if (auto p = plan_du_morceau(clip, chute.morceau)) {
                p->raison = chute.raison;
                p->clip = i;
                c.chutes.push_back(std::move(*p));
            }
        }
        c.sols += m.sols;
        const coupe::Verdict v = coupe::verdict(m.decoupe, m.duree_s);
        if (v == coupe::Verdict::ecarte) {
            // A discarded clip with floor or ceiling pieces is already reported through c.sols and
            // is not counted a second time.
            if (m.sols == 0) ++c.ecartes;
            continue;
        }
        if (v == coupe::Verdict::entier) {
            c.gardes.push_back(clip.entier());
            c.gardes.back().clip = i;
            continue;
        }
        // The clip counts as trimmed only if at least one piece became a record; pieces starting
        // past the last picture give none.
        bool rogne = false;
        for (const auto& morceau : m.decoupe.morceaux) {
            if (auto p = plan_du_morceau(clip, morceau)) {
                p->clip = i;
                c.gardes.push_back(std::move(*p));
                rogne = true;
            }
        }
        if (rogne) ++c.rognes;
    }
    return c;
}

}  // namespace vireline::ostravel::montage
