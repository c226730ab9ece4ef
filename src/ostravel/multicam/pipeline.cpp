/*
 * Builds a multicam timeline in Resolve, either from the active timeline's tracks or from a folder
 * with one sub-folder per camera. Both entry points fill a Cameras value and hand it to assemble,
 * which finds the beats and intensity states, plans the shots, turns them into append records and
 * creates the timeline. The folder mode must first measure durations, synchronise the files by
 * sound and import them, whereas the timeline mode takes positions from the clips as placed. Times
 * stay in seconds on the reference time line until the records are made.
 */
#include "ostravel/multicam/pipeline.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <map>

#include "ostravel/beat/detect.h"
#include "ostravel/beat/media_info.h"
#include "ostravel/beat/placement.h"
#include "ostravel/en_parallele.h"
#include "ostravel/montage/cadence_timeline.h"
#include "ostravel/montage/projet_resolve.h"
#include "ostravel/multicam/director.h"
#include "ostravel/multicam/sections.h"
#include "ostravel/multicam/sync.h"
#include "ostravel/resolve/connexion.h"
#include "ostravel/resolve/construction.h"
#include "ostravel/resolve/correspondance.h"
#include "ostravel/resolve/images.h"

namespace vireline::ostravel::multicam {

namespace fs = std::filesystem;
using nlohmann::json;
using resolve::ResolveConnectionError;

namespace {

double three_decimals(double x) { return std::round(x * 1000.0) / 1000.0; }

// What the assembly needs, from either mode.
struct Cameras {
    std::vector<Angle> angles;
    std::map<std::string, resolve::MediaPoolItem> items_by_path;
    std::string reference_path;
    double reference_offset = 0.0;
    // Left unset when there is no usable item; assemble then builds the timeline without sound and
    // says so.
    std::optional<resolve::MediaPoolItem> reference_item;
    std::vector<float> reference_samples;   // at DECODE_RATE when already decoded
    std::function<beat::BeatGrid()> beats;  // when the detection already runs beside the rest
    // One entry per synchronised or failed file, copied into the final report; it stays empty in
    // the timeline mode.
    json sync = json::array();
};

// Converts one shot into a picture record, or gives nothing when the shot rounds to no frame or
// the file has no frames left at that point. Two rates are at work: fps for the place on the new
// timeline, and the clip's own rate for the place in the file.
std::optional<resolve::AppendRecord> shot_record(const Shot& shot, const Take& take, const resolve::MediaPoolItem& item,
                                                 double origin, double fps) {
    // Both ends are converted from their distance to the origin, rather than adding up rounded
    // lengths. Two shots that meet at the same second therefore meet at the same frame, and
    // rounding errors don't accumulate along the edit.
    const std::int64_t from = resolve::seconds_to_frames(shot.start - origin, fps);
    const std::int64_t to = resolve::seconds_to_frames(shot.end - origin, fps);
    if (to <= from) return std::nullopt;
    // Source frames from the file's first frame, in the clip's own rate.
    const double s = resolve::source_fps(item, fps);
    // covers() accepts a shot beginning up to 0.05 s before the take, which would give a negative
    // source frame; the clamp brings it back to the file's first frame.
    const std::int64_t start = std::max<std::int64_t>(0, resolve::seconds_to_frames(shot.start - take.offset, s));
    // For a take read from a timeline this is where the user's trim ends, so the record doesn't
    // run into material that was cut off. The clip's frame count, when known, lowers the limit
    // further.
    std::int64_t available = resolve::seconds_to_frames(take.end() - take.offset, s);
    if (auto frames = resolve::images_du_clip(item)) available = std::min(available, *frames - 1);
    // The length comes from the frames to fill on the timeline, not from the shot's seconds, so
    // that it agrees with the rounding of from and to. It is at least one source frame.
    const std::int64_t length = std::max<std::int64_t>(1, beat::source_frames_for(to - from, s, fps));
    const std::int64_t end = std::min(start + length, available);
    if (end <= start) return std::nullopt;
    resolve::AppendRecord r;
    r.mediaPoolItem = item;
    r.startFrame = start;
    r.endFrame = end;
    // Type 1 takes the picture alone; the sound comes from the single reference record, which uses
    // type 2.
    r.mediaType = 1;
    r.trackIndex = 1;
    r.recordFrame = from;
    return r;
}

// Runs the steps shared by both modes and returns the report as JSON. It throws when there are
// fewer than two beats, no shot or no usable record, and those checks come before the timeline is
// built.
json assemble(const resolve::ProjectContext& ctx, const Cameras& cams, const std::string& wanted_name,
              const fondation::config::MulticamSettings& settings, const ProgressText& say) {
    const std::string reference_name = fs::path(cams.reference_path).filename().string();
    say("Détection du beat…");
    const beat::BeatGrid grid =
        cams.beats ? cams.beats()
                   : beat::detect_beats(cams.reference_path, settings.min_bpm, settings.max_bpm, settings.bpm_override);
    if (grid.beat_times.size() < 2) {
        throw ResolveConnectionError("Aucun beat détecté dans " + reference_name +
                                     ". Ce fichier contient-il bien la musique ?");
    }
    say(fmt::format("  {:.1f} BPM, {} temps", grid.bpm, grid.beat_times.size()));

    say("Analyse de l'intensité (intro / montée / drop / break)…");
    // Samples left from the synchronisation are reused, which saves decoding the reference again.
    const LoudnessCurve curve = cams.reference_samples.empty()
                                    ? loudness_curve(cams.reference_path, settings.smooth_seconds)
                                    : loudness_curve_from_samples(cams.reference_samples, settings.smooth_seconds);
    // Done while the beats are still in the reference file's own time, the time the loudness curve
    // is measured in. plan_shots later reads the states by beat index, so the shift below doesn't
    // disturb the pairing.
    const std::vector<std::string> states =
        states_from_curve(curve.curve, curve.rate, grid.beat_times, settings.quiet_below, settings.loud_above);
    json sections = json::object();
    std::string line;
    for (const auto& [state, count] : summarize(states)) {
        sections[state] = count;
        line += (line.empty() ? "" : ", ") + state + " : " + std::to_string(count);
    }
    say("  " + line);

    std::vector<double> beats = grid.beat_times;
    // Moves the beats from file time to the reference time line, where the takes are placed. With
    // an offset of 6 s, a beat at 0.5 s in the file becomes 6.5 s.
    for (double& t : beats) t += cams.reference_offset;
    say("Choix des caméras…");
    const std::vector<Shot> shots =
        plan_shots(beats, states, cams.angles, settings.min_shot_duration, settings.max_shot_duration,
                   settings.shot_length_scale, settings.variety_window);
    if (shots.empty()) {
        throw ResolveConnectionError(
            "Aucun plan n'a pu être construit : les caméras ne couvrent aucun moment de la référence. Vérifie que les "
            "rushs et la musique de référence viennent bien du même moment.");
    }
    const ShotSummary summary = summarize_shots(shots);
    // Merges the two lists by camera name, which also makes the messages come out in name order.
    std::map<std::string, std::pair<int, double>> per_camera;
    for (const auto& [name, n] : summary.counts) per_camera[name].first = n;
    for (const auto& [name, s] : summary.airtime) per_camera[name].second = s;
    for (const auto& [name, v] : per_camera)
        say(fmt::format("  {} : {} plan(s), {:.0f} s à l'antenne", name, v.first, v.second));

    // One origin for every record: the first shot's start is the new timeline's first frame.
    // The timeline's rate comes from the cameras, as the assembly's does, not from the project.
    std::vector<resolve::MediaPoolItem> rushes;
    for (const auto& [path, item] : cams.items_by_path) rushes.push_back(item);
    const fondation::ChoixCadence cadence = montage::cadence_du_montage(montage::clips_a_cadencer(rushes), 0.0);
    // The same rate must place the records and be given to the new timeline; otherwise the frame
    // numbers would stand for other moments.
    const double fps = cadence.cadence.valeur();
    say(montage::remarque_cadence(cadence));
    const double origin = shots.front().start;
    std::vector<resolve::AppendRecord> records;
    int skipped = 0;
    for (const Shot& shot : shots) {
        const auto angle =
            std::find_if(cams.angles.begin(), cams.angles.end(), [&](const Angle& a) { return a.name == shot.angle; });
        // Asks with the same bounds the director used, so this finds the take that made the camera
        // eligible.
        const Take* take = angle == cams.angles.end() ? nullptr : angle->take_for(shot.start, shot.end);
        std::optional<resolve::MediaPoolItem> item;
        if (take) item = resolve::item_du_chemin(cams.items_by_path, take->path);
        std::optional<resolve::AppendRecord> r;
        if (take && item) r = shot_record(shot, *take, *item, origin, fps);
        if (r) {
            records.push_back(*r);
        } else {
            // A skipped shot leaves a gap: the other records keep their own recordFrame and don't
            // close up.
            ++skipped;
        }
    }
    if (records.empty()) throw ResolveConnectionError("Aucun segment exploitable après conversion en images.");
    if (skipped > 0) say(fmt::format("  {} plan(s) écarté(s) faute de média utilisable.", skipped));

    std::optional<resolve::AppendRecord> sound;
    if (cams.reference_item) {
        const double s = resolve::source_fps(*cams.reference_item, fps);
        // One continuous sound record runs under the whole edit from frame 0. If the reference
        // starts at 6 s and the first shot at 8 s, the sound begins 2 s into its file, in step
        // with the picture. A first shot earlier than the reference is clamped to the file's
        // start.
        const std::int64_t start =
            std::max<std::int64_t>(0, resolve::seconds_to_frames(origin - cams.reference_offset, s));
        std::int64_t end = resolve::seconds_to_frames(shots.back().end - cams.reference_offset, s);
        if (auto frames = resolve::images_du_clip(*cams.reference_item)) end = std::min(end, *frames - 1);
        if (end > start) {
            resolve::AppendRecord r;
            r.mediaPoolItem = *cams.reference_item;
            r.startFrame = start;
            r.endFrame = end;
            r.mediaType = 2;
            r.trackIndex = 1;
            r.recordFrame = 0;
            sound = r;
        }
    } else {
        say("  attention : pas de piste son de référence, la timeline sera muette.");
    }

    say("Construction de la timeline…");
    // The wanted name is used as it stands when nom_libre gives no value.
    const std::string name = montage::nom_libre(ctx.project, wanted_name).value_or(wanted_name);
    resolve::Timeline timeline = resolve::build_multicam_timeline(ctx.project, ctx.media_pool, name, records, sound,
                                                                  resolve::texte_cadence(fps));
    ctx.project_manager.SaveProject();

    json angles = json::object(), shots_per_angle = json::object(), airtime = json::object();
    // The role must be a key of ROLE_LABELS, since at() throws on an unknown one.
    for (const auto& a : cams.angles) angles[a.name] = ROLE_LABELS().at(a.role);
    for (const auto& [name_, n] : summary.counts) shots_per_angle[name_] = n;
    for (const auto& [name_, s] : summary.airtime) airtime[name_] = three_decimals(s);
    // n_shots counts the records placed, while shots_per_angle and airtime come from the plan and
    // include skipped shots.
    return {{"timeline_name", timeline.GetName()},
            {"reference", reference_name},
            {"bpm", grid.bpm},
            {"n_shots", records.size()},
            {"duration", three_decimals(shots.back().end - shots.front().start)},
            {"angles", angles},
            {"shots_per_angle", shots_per_angle},
            {"airtime", airtime},
            {"sections", sections},
            {"skipped", skipped},
            {"sync", cams.sync},
            {"fps", fps},
            {"cadence", montage::remarque_cadence(cadence)},
            {"conformes", cadence.autres}};
}

}  // namespace

// Takes the cameras as they sit on the active timeline, with no synchronisation or import. beats
// and reference_samples are left empty, so assemble detects the beats and decodes the reference
// from its path.
json process_active_timeline(const resolve::Resolve& resolve, const fondation::config::MulticamSettings& settings,
                             const ProgressText& progress) {
    const ProgressText say = progress ? progress : ProgressText([](const std::string&) {});
    const resolve::ProjectContext ctx = resolve::get_context(resolve, true);
    say("Lecture des pistes de la timeline active…");
    TimelineCameras read = read_angles(ctx.timeline, ctx.fps, say);
    say("Référence sonore : " + fs::path(read.reference_path).filename().string());
    Cameras cams;
    cams.angles = std::move(read.angles);
    cams.items_by_path = std::move(read.items_by_path);
    cams.reference_path = read.reference_path;
    cams.reference_offset = read.reference_offset;
    if (read.reference_item) cams.reference_item = read.reference_item;
    return assemble(ctx, cams, "Vistora - " + ctx.timeline.GetName(), settings, say);
}

// Works from folders: list the cameras, measure and synchronise their files, drop what can't be
// used, import the rest of the measured files, then assemble. Resolve's media pool is touched only
// after at least two cameras have survived the synchronisation, so earlier failures import
// nothing.
json process_multicam(const resolve::Resolve& resolve, const fs::path& rushes_folder, const fs::path& reference_sound,
                      const fondation::config::MulticamSettings& settings, const ProgressText& progress) {
    const ProgressText say = progress ? progress : ProgressText([](const std::string&) {});
    const resolve::ProjectContext ctx = resolve::get_context(resolve, false);
    say("Lecture des dossiers de caméras…");
    const auto folders = discover_angle_folders(rushes_folder);
    // Sub-folders without a video are said, not silently forgotten.
    std::vector<std::string> empty_folders;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(rushes_folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory(ec) && !name.empty() && name[0] != '.' && !folders.count(name))
            empty_folders.push_back(name);
    }
    std::sort(empty_folders.begin(), empty_folders.end());
    for (const auto& name : empty_folders) say("  " + name + " : aucun fichier vidéo, dossier ignoré.");
    if (folders.empty()) {
        throw ResolveConnectionError(
            "Aucun sous-dossier contenant des vidéos dans " + rushes_folder.string() +
            ".\nAttendu : un sous-dossier par caméra, par exemple A_FACE/, B_PUBLIC/, C_DOS/.");
    }
    if (folders.size() == 1) {
        throw ResolveConnectionError(
            "Une seule caméra trouvée — il n'y a rien à monter en multicam. Vérifie qu'il y a bien un sous-dossier par "
            "caméra.");
    }
    for (const auto& [name, files] : folders)
        say(fmt::format("  {} -> {} : {} fichier(s)", name, ROLE_LABELS().at(role_for_name(name)), files.size()));

    say("Mesure des durées…");
    std::vector<fs::path> all_files;
    for (const auto& [name, files] : folders) all_files.insert(all_files.end(), files.begin(), files.end());
    // Every sound starts decoding now; the durations are probed meanwhile (ffprobe is mostly
    // start-up time: several at once) and name the reference.
    std::vector<std::string> to_decode;
    if (!reference_sound.empty()) to_decode.push_back(reference_sound.string());
    // A reference that is also one of the rushes is already in the list and must not be decoded
    // twice.
    for (const auto& f : all_files)
        if (f != reference_sound) to_decode.push_back(f.string());

    std::map<std::string, double> durations;
    std::vector<std::string> measured;  // in folder order
    Cameras cams;
    std::future<beat::BeatGrid> beats;
    // Handed to sync_files as a callback, which gets the reference's path from it. It also fills
    // durations, measured and cams.reference_path and starts the beat detection, and the code
    // after the synchronisation depends on these.
    const auto choose_reference = [&]() -> std::string {
        // Each task writes to its own slot, so no lock is needed, and the messages are issued
        // afterwards in folder order from a single thread.
        std::vector<std::optional<double>> probed(all_files.size());
        std::vector<std::string> probe_errors(all_files.size());
        en_parallele(all_files.size(), 4, [&](std::size_t i) {
            try {
                probed[i] = beat::probe_duration(all_files[i].string());
            } catch (const std::exception& e) {
                probe_errors[i] = e.what();
            }
        });
        for (std::size_t i = 0; i < all_files.size(); ++i) {
            if (probed[i]) {
                durations[all_files[i].string()] = *probed[i];
                measured.push_back(all_files[i].string());
            } else {
                say("  ignoré : " + all_files[i].filename().string() + " (" + probe_errors[i] + ")");
            }
        }
        if (measured.empty()) throw ResolveConnectionError("Aucun fichier vidéo lisible.");
        std::string reference = reference_sound.string();
        if (reference_sound.empty()) {
            reference = measured.front();
            for (const auto& p : measured)
                if (durations[p] > durations[reference]) reference = p;
        }
        cams.reference_path = reference;
        say("Référence de synchro : " + fs::path(reference).filename().string());
        say("Synchronisation par l'audio…");
        // The beats of the reference are found while the cameras are synchronised.
        beats = std::async(std::launch::async, [&settings, reference] {
            return beat::detect_beats(reference, settings.min_bpm, settings.max_bpm, settings.bpm_override);
        });
        return reference;
    };
    SyncSet synced;
    try {
        synced = sync_files(to_decode, choose_reference, {});
    } catch (const ReferenceUnreadable& e) {
        throw ResolveConnectionError("Le son de référence « " + fs::path(cams.reference_path).filename().string() +
                                     " » ne peut pas être lu : rien n'a été importé dans DaVinci Resolve.\n" +
                                     e.what());
    }
    // std::function needs a copyable target and a future can't be copied, so the lambda refers to
    // it. beats must therefore outlive the call to assemble.
    cams.beats = [&beats] { return beats.get(); };
    cams.reference_samples = std::move(synced.reference_samples);

    for (const auto& [name, files] : folders) {
        Angle angle{name, role_for_name(name), {}};
        for (const auto& f : files) {
            const std::string path = f.string();
            // Without a measured duration the file was already reported as ignored.
            if (!durations.count(path)) continue;
            const std::string file = f.filename().string();
            if (auto failed = synced.failures.find(path); failed != synced.failures.end()) {
                say("  ÉCARTÉ " + file + " : " + failed->second);
                cams.sync.push_back({{"file", file}, {"angle", name}, {"offset", 0.0}, {"score", 0.0}});
                continue;
            }
            const SyncResult& r = synced.results.at(path);
            // Recorded before the score is tested, so a rejected file still shows its score in the
            // report.
            cams.sync.push_back({{"file", file},
                                 {"angle", name},
                                 {"offset", three_decimals(r.offset)},
                                 {"score", three_decimals(r.score)},
                                 {"ambigu", r.ambiguous()}});
            if (r.score < settings.min_sync_score) {
                say(fmt::format("  ÉCARTÉ {} : score de synchro {:.2f} (< {:.2f}). Son absent, ou pas la même scène.",
                                file, r.score, settings.min_sync_score));
                continue;
            }
            // Both warnings keep the take. Ambiguity is tested first because its message gives the
            // two candidate offsets to compare.
            if (r.ambiguous())
                say(
                    fmt::format("  ATTENTION {} : synchro ambiguë ({:+.3f} s ou {:+.3f} s conviennent presque autant), "
                                "vérifie ce plan à l'œil sur un flash.",
                                file, r.offset, r.runner_up_offset));
            else if (r.score < settings.warn_sync_score)
                say(fmt::format("  ATTENTION {} : synchro peu sûre ({:.2f}), vérifie ce plan à l'œil sur un flash.",
                                file, r.score));
            // The usable part is left unset, so the take spans its whole file: offset 12.5 and
            // duration 300 cover 12.5 s to 312.5 s.
            Take take;
            take.path = path;
            take.offset = r.offset;
            take.duration = durations[path];
            take.sync_score = r.score;
            angle.takes.push_back(take);
        }
        if (angle.takes.empty()) {
            say("  " + name + " : aucune prise synchronisée, caméra ignorée.");
            continue;
        }
        // take_for returns the first take that fits, so this order makes the earlier one win where
        // two overlap.
        std::sort(angle.takes.begin(), angle.takes.end(),
                  [](const Take& a, const Take& b) { return a.offset < b.offset; });
        cams.angles.push_back(std::move(angle));
    }
    if (cams.angles.size() < 2) {
        throw ResolveConnectionError(
            "Moins de deux caméras exploitables après synchronisation. Regarde les scores ci-dessus : une caméra sans "
            "son ne peut pas être synchronisée automatiquement.");
    }

    say("Import dans DaVinci Resolve…");
    // Includes files rejected by the synchronisation; a separate reference sound is added below.
    std::vector<std::string> to_import = measured;
    if (std::find(to_import.begin(), to_import.end(), cams.reference_path) == to_import.end())
        to_import.push_back(cams.reference_path);
    const auto imported = resolve::import_clips(ctx.media_pool, to_import);
    // A file with no matching item stays out of the map, and shots that need it are later counted
    // as skipped.
    for (const auto& p : to_import)
        if (auto item = resolve::item_du_chemin(imported, p)) cams.items_by_path.emplace(p, *item);

    // A path ending in a separator has an empty filename: "live/rushes/" takes its name from the
    // parent path, giving "rushes".
    const std::string folder_name = rushes_folder.filename().empty() ? rushes_folder.parent_path().filename().string()
                                                                     : rushes_folder.filename().string();
    const std::string bin_name = "Vistora - " + folder_name;
    std::vector<std::pair<std::string, std::vector<std::string>>> bins;
    for (const auto& a : cams.angles) {
        std::vector<std::string> paths;
        for (const auto& t : a.takes) paths.push_back(t.path);
        bins.emplace_back(a.name + " (" + ROLE_LABELS().at(a.role) + ")", paths);
    }
    resolve::organize_into_bins(ctx.media_pool, bin_name, bins, cams.items_by_path);
    say("Rangement dans le bin '" + bin_name + "'…");

    // The synchronisation measured the takes against the reference file itself, so its first
    // moment is time zero.
    cams.reference_offset = 0.0;
    if (auto it = cams.items_by_path.find(cams.reference_path); it != cams.items_by_path.end())
        cams.reference_item = it->second;
    return assemble(ctx, cams, bin_name, settings, say);
}

}  // namespace vireline::ostravel::multicam
