/*
 * Builds a beat-cut timeline in Resolve from a folder of clips and a music file. Clips are probed
 * and scored, the music's beats become cut points and then slots, and a clip is selected per slot,
 * all before the first import. After import, the footage sets the frame rate, the slots become
 * timeline frames, and each selection becomes a record with a source range. The path string is the
 * identity that ties scores, bins, selections and Resolve items together, so it must stay in the
 * same form throughout.
 */
#include "ostravel/beat/pipeline.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "ostravel/beat/detect.h"
#include "ostravel/beat/media_info.h"
#include "ostravel/beat/organizer.h"
#include "ostravel/beat/placement.h"
#include "ostravel/beat/selector.h"
#include "ostravel/beat/shot_quality.h"
#include "ostravel/montage/cadence_timeline.h"
#include "ostravel/montage/projet_resolve.h"
#include "ostravel/resolve/connexion.h"
#include "ostravel/resolve/construction.h"
#include "ostravel/resolve/correspondance.h"
#include "ostravel/resolve/images.h"

namespace vireline::ostravel::beat {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The path doubles as the clip's id in the bins and the selections.
struct ScoredClip {
    std::string path;
    double duration_s = 0.0;
    ShotScore score;
};

// One unreadable clip must not stop the run: it is reported and skipped, and a clip is stored only
// once both duration and score are known. The result can therefore be shorter than the input, or
// empty.
std::vector<ScoredClip> score_files(const std::vector<fs::path>& files, const fondation::config::BeatSettings& settings,
                                    const ProgressText& say) {
    std::vector<ScoredClip> scored;
    const std::size_t n = files.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string path = files[i].string();
        say(fmt::format("  {}/{} : {}", i + 1, n, files[i].filename().string()));
        try {
            ScoredClip c;
            c.path = path;
            c.duration_s = probe_duration(path);
            c.score = analyze_clip(path, settings);
            scored.push_back(std::move(c));
        } catch (const std::exception& e) {
            say(fmt::format("    ignoré ({})", e.what()));
        }
    }
    return scored;
}

// The video record of one selection placed at [from, to) timeline frames; nothing when the
// clip cannot give a single frame there.
std::optional<resolve::AppendRecord> video_record(const resolve::MediaPoolItem& item, const Selection& selection,
                                                  std::int64_t from, std::int64_t to, double fps) {
    // Two frame counts meet here: from and to are timeline frames, while start and end are counted
    // at the clip's own rate.
    if (to <= from) return std::nullopt;
    const double source_fps = resolve::source_fps(item, fps);
    const std::int64_t length = source_frames_for(to - from, source_fps, fps);
    std::int64_t start = std::max<std::int64_t>(0, resolve::seconds_to_frames(selection.source_start, source_fps));
    std::int64_t end = start + length;
    // An end frame equal to the clip's frame count was measured refused: stay below it,
    // moving the start back rather than shortening the shot.
    if (auto frames = resolve::images_du_clip(item); frames && end > *frames - 1) {
        // With 100 frames, a start at 80 and a length of 30, the end 110 becomes 99 and the start
        // moves to 69. A clip shorter than the slot starts at 0 and simply gives fewer frames.
        end = *frames - 1;
        start = std::max<std::int64_t>(0, end - length);
    }
    // Reached with an empty range by a one-frame clip, for instance, whose last usable end is 0.
    if (end <= start) return std::nullopt;
    resolve::AppendRecord r;
    r.mediaPoolItem = item;
    r.startFrame = start;
    r.endFrame = end;
    r.mediaType = 1;  // picture only: the music owns audio track 1
    r.trackIndex = 1;
    r.recordFrame = from;
    return r;
}

}  // namespace

// The checks on files, music, scores, cuts and selections all throw before import_clips, so a run
// they refuse adds no clips to the media pool. Keep new input checks above the import.
json process_folder(const resolve::Resolve& resolve, const fs::path& source_folder, const fs::path& music_path,
                    const fondation::config::BeatSettings& settings, const ProgressText& progress) {
    // Calling an empty std::function throws, so a missing callback is replaced by one that does
    // nothing.
    const ProgressText say = progress ? progress : ProgressText([](const std::string&) {});
    resolve::ProjectContext ctx = resolve::get_context(resolve, false);

    say("Recherche des fichiers vidéo...");
    const std::vector<fs::path> files = find_video_files(source_folder);
    if (files.empty()) throw std::runtime_error("Aucun fichier vidéo trouvé dans " + source_folder.string() + ".");
    // The music is read before the long analysis, so that a wrong file is said at once.
    double music_duration_s = 0.0;
    try {
        music_duration_s = probe_duration(music_path.string());
    } catch (const std::exception& e) {
        throw std::runtime_error("La musique " + music_path.filename().string() +
                                 " ne peut pas être lue : " + e.what());
    }

    say(fmt::format("{} clip(s) trouvé(s). Analyse en cours (netteté / mouvement / exposition)...", files.size()));
    const std::vector<ScoredClip> scored = score_files(files, settings, say);
    if (scored.empty()) throw std::runtime_error("Aucun clip n'a pu être analysé.");

    std::vector<std::pair<std::string, ShotScore>> scores;
    for (const auto& c : scored) scores.emplace_back(c.path, c.score);
    const auto bins = organize_clips(scores, settings);
    int n_rejected = 0;
    json bins_record = json::object();
    for (const auto& [name, entries] : bins) {
        say(fmt::format("  {} : {} clip(s)", name, entries.size()));
        bins_record[name] = entries.size();
        // This count follows the bin, whereas the candidates further down are filtered by
        // comparing the composite with reject_below_score.
        if (name == BIN_REJECT) n_rejected = static_cast<int>(entries.size());
    }

    say("Détection du beat de la musique...");
    const BeatGrid grid = detect_beats(music_path.string(), settings.min_bpm, settings.max_bpm, settings.bpm_override);
    // Uses the same CALM threshold that is passed to beats_to_cut_points, so the announced number
    // matches the rule applied to the cuts.
    const auto calm = std::count_if(grid.energy.begin(), grid.energy.end(), [](double e) { return e < CALM; });
    // The phase is an index from 0, shown from 1 to the user.
    say(
        fmt::format("  {:.1f} BPM, {} beats détectés, premier temps de mesure au beat {}, {} beats calmes (coupés "
                    "seulement en début de mesure)",
                    grid.bpm, grid.beat_times.size(), grid.downbeat_phase + 1, calm));

    const std::vector<double> cuts =
        beats_to_cut_points(grid.beat_times, settings.cut_every_n_beats, settings.min_slot_duration,
                            grid.downbeat_phase, grid.energy, CALM);
    std::vector<Slot> slots = slots_from_cut_points(cuts, music_duration_s);
    if (slots.empty()) throw std::runtime_error("Aucun point de coupe détecté sur la musique.");
    // The music starts on the timeline's first frame: the first shot starts there too and
    // covers the intro, so that music and pictures share one origin.
    slots.front().start = 0.0;

    std::vector<ClipCandidate> candidates;
    for (const auto& c : scored) {
        // A composite equal to the threshold is still accepted.
        if (c.score.composite >= settings.reject_below_score)
            candidates.push_back({c.path, c.duration_s, c.score.composite});
    }
    if (candidates.empty()) {
        throw std::runtime_error(
            "Tous les clips ont été rejetés (flous / mal exposés) — aucun disponible pour le "
            "montage. Baisse le seuil de rejet si c'est trop strict.");
    }

    say(fmt::format("Sélection d'un plan pour chacun des {} segments...", slots.size()));
    const std::vector<Selection> selections =
        select_clips_for_slots(slots, candidates, settings.variety_cooldown, settings.max_uses_per_clip);
    if (selections.empty()) throw std::runtime_error("Aucune sélection de plan n'a pu être construite.");

    say("Import dans DaVinci Resolve...");
    std::vector<std::string> to_import;
    // All files found are imported, including rejected clips and those whose analysis failed. The
    // latter belong to no quality bin but still count among the rushes that decide the timeline's
    // rate.
    for (const auto& f : files) to_import.push_back(f.string());
    to_import.push_back(music_path.string());
    const auto items_by_path = resolve::import_clips(ctx.media_pool, to_import);
    // A path ending in a separator has an empty filename: for "rushes/day1/" the parent is
    // "rushes/day1", which gives "day1".
    const std::string folder_name = source_folder.filename().empty() ? source_folder.parent_path().filename().string()
                                                                     : source_folder.filename().string();
    const std::string bin_name = "Ostravel - " + folder_name;
    say("Organisation dans le bin '" + bin_name + "'...");
    std::vector<std::pair<std::string, std::vector<std::string>>> bin_paths;
    for (const auto& [name, entries] : bins) {
        std::vector<std::string> paths;
        for (const auto& e : entries) {
            // Only clips that Resolve really imported are listed; a bin may end up with no paths.
            if (auto item = resolve::item_du_chemin(items_by_path, e.id)) paths.push_back(e.id);
        }
        bin_paths.emplace_back(name, paths);
    }
    // Bins hold items by the paths Resolve gave them.
    std::map<std::string, resolve::MediaPoolItem> items_by_our_path;
    // Keyed by the paths used here, so later steps can look up a selection's clip_id directly. A
    // file Resolve did not return has no entry, and each lookup below must allow for that.
    for (const auto& p : to_import) {
        if (auto item = resolve::item_du_chemin(items_by_path, p)) items_by_our_path.emplace(p, *item);
    }
    resolve::organize_into_bins(ctx.media_pool, bin_name, bin_paths, items_by_our_path);

    // The timeline's rate comes from the footage, as the assembly's does, not from the project.
    std::vector<resolve::MediaPoolItem> rushes;
    // The music is left out because it must not influence the picture rate.
    for (const auto& [path, item] : items_by_our_path)
        if (path != music_path.string()) rushes.push_back(item);
    const fondation::ChoixCadence cadence = montage::cadence_du_montage(montage::clips_a_cadencer(rushes), 0.0);
    // This one rate serves the cuts, the source ranges and the new timeline; mixing in another
    // would shift pictures against the music.
    const double fps = cadence.cadence.valeur();
    say(montage::remarque_cadence(cadence));
    // Holds one value more than there are slots, which makes frames[k + 1] valid for the last one.
    const std::vector<std::int64_t> frames = cut_frames(slots, fps);
    std::vector<resolve::AppendRecord> video;
    std::set<std::string> used;
    // Relies on selection k belonging to slot k. A skipped selection leaves a gap but moves
    // nothing else, since each record carries its own absolute position.
    for (std::size_t k = 0; k < selections.size(); ++k) {
        auto it = items_by_our_path.find(selections[k].clip_id);
        if (it == items_by_our_path.end()) continue;
        if (auto r = video_record(it->second, selections[k], frames[k], frames[k + 1], fps)) {
            video.push_back(*r);
            // A set, so a clip placed in several slots counts once in n_clips_used.
            used.insert(selections[k].clip_id);
        }
    }

    std::optional<resolve::AppendRecord> music;
    if (auto it = items_by_our_path.find(music_path.string()); it != items_by_our_path.end()) {
        const double music_fps = resolve::source_fps(it->second, fps);
        // Fallback computed from the probed duration, used when the item reports no frame count.
        std::int64_t end = resolve::seconds_to_frames(music_duration_s, music_fps);
        // The whole file: an end at its frame count (Resolve may refuse it; the build then asks
        // for one frame less).
        if (auto n = resolve::images_du_clip(it->second)) end = *n;
        // Without a usable length no audio record is made, and the timeline is built with pictures
        // alone, as it is when the music was not found.
        if (end > 0) {
            resolve::AppendRecord r;
            r.mediaPoolItem = it->second;
            r.startFrame = 0;
            r.endFrame = end;
            // In Resolve's API, 2 means audio only, so track 1 here is an audio track.
            r.mediaType = 2;
            r.trackIndex = 1;
            r.recordFrame = 0;  // the same origin as the first cut
            music = r;
        }
    } else {
        say("  attention : la musique n'a pas été retrouvée après import, piste audio non ajoutée.");
    }

    say("Construction de la timeline...");
    const std::string wanted = "Pulsora - " + folder_name;
    // If no free name comes back, the wanted one is tried as it is.
    const std::string name = montage::nom_libre(ctx.project, wanted).value_or(wanted);
    resolve::Timeline timeline =
        resolve::build_beat_timeline(ctx.project, ctx.media_pool, name, video, music, resolve::texte_cadence(fps));
    // Saved only after the build returns, so an exception during the build skips this save.
    ctx.project_manager.SaveProject();

    // The name is read back from the timeline itself. n_cuts counts slots and n_placed counts
    // picture records, so a difference between them shows slots left without a picture.
    return {{"timeline_name", timeline.GetName()},
            {"bpm", grid.bpm},
            {"n_cuts", slots.size()},
            {"n_clips_used", used.size()},
            {"n_clips_total", files.size()},
            {"n_rejected", n_rejected},
            {"bins", bins_record},
            {"n_placed", video.size()},
            {"fps", fps},
            {"cadence", montage::remarque_cadence(cadence)},
            {"conformes", cadence.autres}};
}

}  // namespace vireline::ostravel::beat
