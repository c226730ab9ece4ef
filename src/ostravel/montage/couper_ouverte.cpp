/*
 * Rebuilds the one-video-track timeline open in Resolve as a trimmed copy. Its items are grouped
 * into blocks of neighbours from the same folder, and each block is measured, cut and placed in
 * turn while its removed pieces are gathered for a second timeline. Once all blocks are placed,
 * one check finds out which pieces really landed; colouring and markers work from that checked
 * list, and a JSON summary is returned. The lists of blocks, clips, ranges and plans are tied
 * together by index, so they have to grow in step.
 */
#include "ostravel/montage/couper_ouverte.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "ostravel/en_parallele.h"
#include "ostravel/montage/entrelacement.h"
#include "ostravel/montage/habillage.h"
#include "ostravel/montage/images_reelles.h"
#include "ostravel/montage/projet_resolve.h"
#include "ostravel/resolve/connexion.h"
#include "ostravel/resolve/construction.h"
#include "ostravel/resolve/images.h"
#include "ostravel/resolve/temps_source.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::montage {

namespace fs = std::filesystem;
using namespace resolve;
using nlohmann::json;

namespace {

// One run of consecutive items whose files lie in one folder.
struct Bloc {
    Section section;
    std::vector<ClipAPlacer> clips;
    // Runs parallel to clips: Plan::clip indexes both, so an entry is added to one only together
    // with the other.
    std::vector<std::pair<std::int64_t, std::int64_t>> plages;  // each item's source frames [g, d)
};

std::vector<Bloc> blocs_de(const std::vector<TimelineItem>& items, double fps_timeline) {
    std::vector<Bloc> blocs;
    for (const auto& item : items) {
        MediaPoolItem media = item.GetMediaPoolItem();
        // An item without a media pool entry has no file to measure, so it joins no block, though
        // the "plans" figure of the summary still counts it.
        if (!media) continue;
        const std::string chemin = get_source_file_path(media);
        const fs::path dossier = fs::path(chemin).parent_path();
        // Only the latest block is compared, which keeps the timeline's order: items from folders
        // A, A, B, A make three blocks, not two. A block takes its colour from its first item.
        if (blocs.empty() || blocs.back().section.dossier != dossier) {
            Bloc b;
            b.section = Section{texte_nfc(dossier.filename().string()), dossier, {}, item.GetClipColor(), true};
            blocs.push_back(std::move(b));
        }
        Bloc& b = blocs.back();
        ClipAPlacer c;
        c.item = media;
        c.chemin = chemin;
        c.nom = fs::path(chemin).filename().string();
        c.fps = source_fps(media, 25.0);
        const auto frames = Valeur(media.GetClipProperty("Frames")).nombre();
        // 0 stands for a frame count that Resolve did not give or gave as zero or less.
        c.images_clip = frames && *frames > 0 ? static_cast<std::int64_t>(std::llround(*frames)) : 0;
        // The item's own range of its file, in the clip's frames from its first picture.
        const SourceSeconds span = source_seconds(item, fps_timeline, "video");
        // Taking the smaller and larger ends accepts a span given in either order, and the start
        // is never below 0. A span from 4 s to 2 s at 25 fps gives the range 50 to 100.
        const std::int64_t g = std::max<std::int64_t>(0, seconds_to_frames(std::min(span.in_s, span.out_s), c.fps));
        const std::int64_t d = seconds_to_frames(std::max(span.in_s, span.out_s), c.fps);
        b.section.clips.push_back(chemin);
        b.clips.push_back(std::move(c));
        b.plages.emplace_back(g, d);
    }
    return blocs;
}

// The plans kept within their item's range.
std::vector<Plan> dans_les_plages(std::vector<Plan> plans, const Bloc& bloc) {
    std::vector<Plan> out;
    for (auto& p : plans) {
        const auto [g, d] = bloc.plages[p.clip];
        // A plan whose end is 0 or less has no bounds of its own and takes the item's whole range.
        // Otherwise the two ranges are intersected: with an item at [50, 100), a plan [40, 80)
        // becomes [50, 80), while [10, 50) ends up empty and is dropped. Without this, material
        // that the open timeline had left out could enter the new one.
        const std::int64_t debut = p.fin > 0 ? std::max(p.debut, g) : g;
        const std::int64_t fin = p.fin > 0 ? std::min(p.fin, d) : d;
        if (fin <= debut) continue;
        p.debut = debut;
        p.fin = fin;
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace

json couper_timeline_ouverte(const Progression& progression) {
    return couper_timeline_ouverte(bootstrap_resolve(true), progression);
}

json couper_timeline_ouverte(const Resolve& resolve, const Progression& progression, const Mesureur& mesureur_donne) {
    // An empty measurer, the default argument, means the real one.
    const Mesureur mesureur = mesureur_donne ? mesureur_donne : Mesureur(mesurer_plan);
    ProjectContext ctx = get_context(resolve, false);
    Timeline ouverte = ctx.timeline;
    if (!ouverte) throw ResolveConnectionError("Ouvre d'abord une timeline dans DaVinci Resolve.");
    if (ouverte.GetTrackCount("video") != 1)
        throw MontageImpossible("La coupe ne travaille que sur une timeline à une seule piste vidéo.");
    const std::string nom = ouverte.GetName();
    const auto items = list_track_items(ouverte, "video", 1);
    std::vector<Bloc> blocs = blocs_de(items, ctx.fps);
    if (blocs.empty()) throw MontageImpossible("La timeline « " + nom + " » n'a aucun plan à couper.");

    std::vector<Section> sections;
    for (const auto& b : blocs) sections.push_back(b.section);
    const bool conference = est_conference(sections);
    // In a conference only the passages keep a marker; sections with a mix category are coloured
    // but not marked.
    for (auto& b : blocs)
        if (conference && !_mix(b.section).empty()) b.section.marqueur = false;

    // These pointers reach into the vectors inside blocs, so no block or clip may be added or
    // removed until the parallel count is over. Each worker writes only to its own clip.
    std::vector<ClipAPlacer*> a_compter;
    for (auto& b : blocs)
        for (auto& c : b.clips) a_compter.push_back(&c);
    en_parallele(a_compter.size(), OUVRIERS_SONDES, [&](std::size_t i) {
        try {
            // A clip whose count fails, for instance because ffprobe is missing, just keeps an
            // empty count; one bad file does not stop the cut.
            a_compter[i]->images_reelles = images_reelles(a_compter[i]->chemin);
        } catch (const std::exception&) {
            a_compter[i]->images_reelles = std::nullopt;
        }
    });

    // The open timeline's own rate text is reused when it reads as a number; otherwise the text is
    // made from the context's rate.
    std::string cadence = ouverte.GetSetting("timelineFrameRate");
    if (!Valeur(cadence).nombre()) cadence = texte_cadence(ctx.fps);
    ctx.media_pool.SetCurrentFolder(ctx.media_pool.GetRootFolder());
    Timeline nouvelle = nouvelle_timeline(ctx.project, ctx.media_pool, nom + " — coupée", cadence);
    if (!nouvelle) throw MontageImpossible("Impossible de créer la timeline coupée : rien n'a été touché.");

    int total = 0, fait = 0;
    for (const auto& b : blocs) total += static_cast<int>(b.clips.size());
    Poseur poseur(ctx.media_pool, nouvelle, ctx.fps);
    std::vector<SectionPlacee> placees;
    std::vector<std::vector<Plan>> plans_par_bloc;
    std::vector<Plan> chutes;
    int rognes = 0, ecartes = 0, sols = 0;
    for (const auto& b : blocs) {
        const bool broll = est_broll(b.section);
        // B-roll is never treated as speech. In a conference, a section without a mix category
        // counts as speech even when est_parole does not recognise it.
        const bool parole = !broll && (est_parole(b.section) || (conference && _mix(b.section).empty()));
        Coupes c = _segments_coupes(b.clips, mesureur, broll, parole, progression, fait, total);
        rognes += c.rognes;
        ecartes += c.ecartes;
        sols += c.sols;
        // Removed pieces are clamped too, so footage outside the item's range is not reported as a
        // cut.
        for (auto& p : dans_les_plages(std::move(c.chutes), b)) chutes.push_back(std::move(p));
        std::vector<Plan> plans = dans_les_plages(std::move(c.gardes), b);
        // A block with nothing left enters neither list, which keeps placees[k] and
        // plans_par_bloc[k] about the same block.
        if (plans.empty()) continue;
        placees.push_back({b.section, poseur.poser(plans)});
        plans_par_bloc.push_back(std::move(plans));
    }

    std::vector<std::string> manquants;
    int morceaux = 0;
    {
        std::vector<Pose> toutes;
        for (std::size_t k = 0; k < placees.size(); ++k) {
            for (auto& p : placees[k].poses) {
                // All sections are checked in one go, so the section number is folded into the
                // plan number and taken out again afterwards. With 3 sections, plan 4 of section 1
                // becomes 4 * 3 + 1 = 13; then 13 % 3 gives section 1 and 13 / 3 gives plan 4. The
                // number of sections must not change between the two steps.
                p.plan = p.plan * placees.size() + k;
                toutes.push_back(p);
            }
            // Emptied here and refilled below with only the poses the check returns.
            placees[k].poses.clear();
        }
        if (!placees.empty()) {
            for (auto& p : verifier_apres_sauvegarde(ctx.project_manager, nouvelle, toutes)) {
                const std::size_t k = p.plan % placees.size();
                p.plan /= placees.size();
                placees[k].poses.push_back(std::move(p));
            }
        }
        for (std::size_t k = 0; k < placees.size(); ++k) {
            // Counts distinct plans, so a plan that comes back as several poses is one piece.
            // Plans with no pose at all are listed by clip name in manquants.
            std::set<std::size_t> trouves;
            for (const auto& p : placees[k].poses) trouves.insert(p.plan);
            morceaux += static_cast<int>(trouves.size());
            for (std::size_t i = 0; i < plans_par_bloc[k].size(); ++i)
                if (!trouves.count(i)) manquants.push_back(plans_par_bloc[k][i].nom);
        }
    }
    const int marqueurs = habiller(nouvelle, placees);

    std::string timeline_chutes;
    int nb_chutes = 0;
    if (!chutes.empty()) {
        // The main cut is already placed, so a failure here costs only the timeline of removed
        // pieces: its name and count are reported as empty and 0.
        try {
            TimelineChutes tc = _timeline_des_chutes(ctx.project, ctx.media_pool, nom, cadence, ctx.fps, chutes);
            timeline_chutes = tc.nom;
            nb_chutes = tc.placees;
        } catch (const std::exception&) {
            timeline_chutes.clear();
        }
    }
    // Done after the removed pieces have been placed on their own timeline, so that the project is
    // saved with the cut as the current one.
    ctx.project.SetCurrentTimeline(nouvelle);
    ctx.project_manager.SaveProject();
    return {{"timeline", nouvelle.GetName()},
            {"origine", nom},
            {"plans", items.size()},
            {"morceaux", morceaux},
            {"rognes", rognes},
            {"ecartes", ecartes},
            {"sols", sols},
            {"chutes", nb_chutes},
            {"timeline_chutes", timeline_chutes},
            {"marqueurs", marqueurs},
            {"manquants", manquants}};
}

}  // namespace vireline::ostravel::montage
