/*
 * Reads the cameras and the reference sound from a Resolve timeline whose clips are already in
 * place. read_angles turns each video track that has usable clips into an Angle, and notes the
 * video file paths on the way. The audio tracks come second because those paths are what tells a
 * separate recording from a camera's own sound. take_of_item does the time conversion for both
 * passes, so cameras and reference share the same zero, the timeline's first frame.
 */
#include "ostravel/multicam/from_timeline.h"

#include <set>

#include "ostravel/resolve/connexion.h"
#include "ostravel/resolve/construction.h"
#include "ostravel/resolve/temps_source.h"

namespace vireline::ostravel::multicam {

namespace fs = std::filesystem;

namespace {

// Tries the track name, then the name of the track's first file, and falls back on the track's
// position. A track called "Video 7" whose file name gives no role ends up as autre.
std::string role_of_track(const std::string& track_name, const std::string& first_file, int track_index) {
    const std::string by_name = role_for_name(track_name);
    if (by_name != ROLE_AUTRE) return by_name;
    const std::string by_file = role_for_name(fs::path(first_file).filename().string());
    if (by_file != ROLE_AUTRE) return by_file;
    switch (track_index) {
        case 1: return ROLE_FACE;
        case 2: return ROLE_PUBLIC;
        case 3: return ROLE_DOS;
        default: return ROLE_AUTRE;
    }
}

// Gives the path as its result and the pool item through media. An empty path means there is no
// file to work with, and callers skip the item.
std::string file_path_of(const resolve::TimelineItem& item, resolve::MediaPoolItem& media) {
    media = item.GetMediaPoolItem();
    if (!media) return {};
    return media.GetClipProperty("File Path");
}

}  // namespace

Take take_of_item(const resolve::TimelineItem& item, const std::string& path, std::int64_t timeline_start,
                  double timeline_fps, const std::string& track_type) {
    const resolve::SourceSeconds source = resolve::source_seconds(item, timeline_fps, track_type);
    const double position = static_cast<double>(item.GetStart() - timeline_start) / timeline_fps;
    const double end = static_cast<double>(item.GetEnd() - timeline_start) / timeline_fps;
    Take take;
    take.path = path;
    // Moves back from the clip's place by the source time already trimmed off. A clip sitting at
    // 10 s to 20 s that starts 4 s into its file gets offset 6, so reference time 12 is second 6
    // of the file. Taking the smaller of in and out makes their order irrelevant.
    take.offset = position - std::min(source.in_s, source.out_s);
    // This is the length on the timeline, not the file's length; end() relies on available_end
    // instead.
    take.duration = end - position;
    take.available_start = position;
    take.available_end = end;
    return take;
}

TimelineCameras read_angles(const resolve::Timeline& timeline, double timeline_fps, const ProgressText& progress) {
    // Calling an empty std::function throws, so a missing callback becomes one that does nothing.
    const ProgressText say = progress ? progress : ProgressText([](const std::string&) {});
    const std::int64_t start = timeline.GetStartFrame();
    TimelineCameras out;
    std::set<std::string> video_files;
    std::optional<std::pair<resolve::TimelineItem, std::string>> first_video;

    for (int track = 1, n = timeline.GetTrackCount("video"); track <= n; ++track) {
        Angle angle;
        std::string first_file;
        for (const auto& item : resolve::list_track_items(timeline, "video", track)) {
            resolve::MediaPoolItem media;
            const std::string path = file_path_of(item, media);
            if (path.empty()) continue;
            angle.takes.push_back(take_of_item(item, path, start, timeline_fps, "video"));
            out.items_by_path.insert_or_assign(path, media);
            video_files.insert(path);
            if (first_file.empty()) first_file = path;
            if (!first_video) first_video.emplace(item, path);
        }
        const std::string track_name = timeline.GetTrackName("video", track);
        if (angle.takes.empty()) {
            say("  V" + std::to_string(track) + " : aucun plan avec un fichier, piste ignorée.");
            continue;
        }
        angle.role = role_of_track(track_name, first_file, track);
        // The track name is kept when it suggests a role by itself; otherwise the camera is called
        // V1, V2 and so on.
        angle.name = role_for_name(track_name) != ROLE_AUTRE ? track_name : "V" + std::to_string(track);
        say("  " + angle.name + " (" + angle.role + ") : " + std::to_string(angle.takes.size()) + " clip(s)");
        out.angles.push_back(std::move(angle));
    }
    if (out.angles.size() < 2) {
        throw resolve::ResolveConnectionError(
            "Il faut au moins deux pistes vidéo avec des plans dessus.\n"
            "Pose une caméra par piste (V1, V2, V3), synchronisées, puis relance.");
    }

    // The reference: a separate recording (the desk) first, then a camera's own sound, then a
    // camera's picture track item.
    std::optional<std::pair<resolve::TimelineItem, std::string>> separate, camera_sound;
    resolve::MediaPoolItem separate_media, camera_media;
    // Stops at the first file that no video track uses. Until then the first camera sound is
    // remembered as a fallback, so a desk recording on a later track still wins over it.
    for (int track = 1, n = timeline.GetTrackCount("audio"); track <= n && !separate; ++track) {
        for (const auto& item : resolve::list_track_items(timeline, "audio", track)) {
            resolve::MediaPoolItem media;
            const std::string path = file_path_of(item, media);
            if (path.empty()) continue;
            if (!video_files.count(path)) {
                separate.emplace(item, path);
                separate_media = media;
                break;
            }
            if (!camera_sound) {
                camera_sound.emplace(item, path);
                camera_media = media;
            }
        }
    }
    if (separate) {
        out.reference_path = separate->second;
        out.reference_item = separate_media;
        // The separate file is on no video track, so it is not in the map yet and has to be added
        // here.
        out.items_by_path.emplace(separate->second, separate_media);
        out.reference_offset = take_of_item(separate->first, separate->second, start, timeline_fps, "audio").offset;
    } else if (camera_sound) {
        out.reference_path = camera_sound->second;
        out.reference_item = camera_media;
        out.reference_offset =
            take_of_item(camera_sound->first, camera_sound->second, start, timeline_fps, "audio").offset;
    } else if (first_video) {
        out.reference_path = first_video->second;
        // The lookup finds its key: the path was put in the map in the same pass that set
        // first_video.
        out.reference_item = out.items_by_path.at(first_video->second);
        out.reference_offset =
            take_of_item(first_video->first, first_video->second, start, timeline_fps, "video").offset;
    } else {
        throw resolve::ResolveConnectionError("Aucun média exploitable dans la timeline active.");
    }
    return out;
}

}  // namespace vireline::ostravel::multicam
