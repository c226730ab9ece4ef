/*
 * Builds Resolve timelines from append records, reads back what was placed, and imports and files
 * media. Each builder creates an empty timeline, makes it current, shifts the record frames to
 * absolute ones and then appends, picture before sound. That order is needed because appends land
 * on the current timeline and the shift needs the new timeline's start frame. Most refusals are
 * thrown as ResolveConnectionError; a refused subtitle import gives false, and a failed rate check
 * gives no warning.
 */
#include "ostravel/resolve/construction.h"

#include <cmath>
#include <set>

#include "ostravel/resolve/images.h"

namespace vireline::ostravel::resolve {

std::optional<std::string> cadence_de_lecture(const Project& project, const Timeline& timeline) {
    try {
        auto timeline_rate = Valeur(timeline.GetSetting("timelineFrameRate")).nombre();
        std::string lecture_texte = project.GetSetting("timelinePlaybackFrameRate");
        // A blank playback rate counts as 0. Against a timeline at 25 the difference is 25, so the
        // warning is given.
        if (lecture_texte.find_first_not_of(" \t") == std::string::npos) lecture_texte = "0";
        auto lecture = Valeur(lecture_texte).nombre();
        if (!timeline_rate || !lecture) return std::nullopt;
        // Rates closer than 0.01 count as equal: 23.976 against 23.98 passes, while 29.97 against
        // 30 gives the warning.
        if (std::fabs(*timeline_rate - *lecture) < 0.01) return std::nullopt;
        const std::string texte = texte_cadence(*timeline_rate);
        return "Lecture saccadée : le projet lit à " + texte_cadence(*lecture) + " i/s une timeline à " + texte +
               " i/s. Fichier → Réglages du projet → Master Settings → Playback frame rate : " + texte +
               ", puis Enregistrer.";
    } catch (const std::exception&) {
        // An exception while reading the settings looks the same to the caller as matching rates.
        return std::nullopt;
    }
}

std::vector<TimelineItem> list_track_items(const Timeline& timeline, const std::string& track_type, int track_index) {
    std::vector<TimelineItem> items;
    // Empty handles are dropped, so an index in the result need not match the index in Resolve's
    // own list.
    for (auto& item : timeline.GetItemListInTrack(track_type, track_index))
        if (item) items.push_back(std::move(item));
    return items;
}

std::string get_source_file_path(const MediaPoolItem& item) {
    std::string path = item.GetClipProperty("File Path");
    if (path.empty()) {
        throw ResolveConnectionError("Le clip '" + item.GetClipProperty("Clip Name") +
                                     "' n'a pas de fichier source sur disque (clip composé, générateur, etc.) — non "
                                     "supporté.");
    }
    return path;
}

bool append_complet(const std::vector<TimelineItem>& answer) {
    if (answer.empty()) return false;
    for (const auto& item : answer)
        if (!item) return false;
    return true;
}

std::vector<TimelineItem> append_verifie(const MediaPool& media_pool, const Timeline& timeline,
                                         const std::vector<AppendRecord>& records, const std::string& quoi) {
    std::vector<TimelineItem> answer = media_pool.AppendToTimeline(records);
    // The size test catches a record left out of an otherwise valid answer: two good items for
    // three records fail. An empty `records` fails too, whatever the answer, so callers must pass
    // at least one.
    bool place = append_complet(answer) && answer.size() == records.size();
    if (place) {
        // The answer is not proof: read the tracks again.
        std::set<std::string> presents;
        // Tracks are numbered from 1. Ids from both track types go into one set, so the check
        // proves that an item is on the timeline, not that it sits on the requested track or
        // frame.
        for (const char* type : {"video", "audio"})
            for (int i = 1, n = timeline.GetTrackCount(type); i <= n; ++i)
                for (const auto& item : list_track_items(timeline, type, i)) presents.insert(item.GetUniqueId());
        for (const auto& item : answer) {
            const std::string id = item.GetUniqueId();
            // `place` can only go from true to false, so one absent item fails the whole batch. An
            // empty id is refused first, because it could match any track item that has no id
            // either.
            place = place && !id.empty() && presents.count(id);
        }
    }
    if (!place) {
        // The append has already run here: items that Resolve did place stay on the timeline after
        // the throw.
        throw ResolveConnectionError("AppendToTimeline a refusé " + quoi +
                                     ". Causes habituelles : la zone visée est déjà occupée (le son d'un clip cherche "
                                     "une piste audio libre), les points d'entrée/sortie sortent des bornes du média, "
                                     "ou la piste est verrouillée.");
    }
    return answer;
}

namespace {

Timeline nouvelle_timeline_courante(const Project& project, const MediaPool& media_pool, const std::string& name,
                                    const std::string& cadence = {}) {
    Timeline timeline = media_pool.CreateEmptyTimeline(name);
    if (!timeline) throw ResolveConnectionError("Échec de création de la timeline '" + name + "'.");
    if (!cadence.empty()) {
        // Gives the timeline settings of its own before the rate is set, so that the rate applies
        // to it and not to the project. Both come before the first append, while the timeline is
        // still empty.
        timeline.SetSetting("useCustomSettings", "1");
        if (!timeline.SetSetting("timelineFrameRate", cadence))
            throw ResolveConnectionError("Resolve refuse la cadence " + cadence + " pour la timeline '" + name + "'.");
    }
    // Appends always go to the current timeline.
    project.SetCurrentTimeline(timeline);
    return timeline;
}

// The records with their recordFrame made absolute on `timeline`.
std::vector<AppendRecord> absolus(const Timeline& timeline, std::vector<AppendRecord> records) {
    // A recordFrame of 48 on a timeline starting at 90000 becomes 90048; a record without one is
    // left alone. The shift works on the by-value copy, so the caller's records stay relative and
    // can be shifted again for a retry.
    const std::int64_t debut = timeline.GetStartFrame();
    for (auto& r : records)
        if (r.recordFrame) *r.recordFrame += debut;
    return records;
}

Timeline construire(const Project& project, const MediaPool& media_pool, const std::string& name,
                    const std::vector<AppendRecord>& video, const std::string& quoi_video,
                    const std::optional<AppendRecord>& son, const std::string& quoi_son, const std::string& cadence) {
    Timeline timeline = nouvelle_timeline_courante(project, media_pool, name, cadence);
    // An empty list is skipped because append_verifie throws on one; a timeline with sound alone
    // is therefore possible.
    if (!video.empty()) append_verifie(media_pool, timeline, absolus(timeline, video), quoi_video);
    if (son) {
        try {
            append_verifie(media_pool, timeline, absolus(timeline, {*son}), quoi_son);
        } catch (const ResolveConnectionError&) {
            // Some versions refuse an end equal to the file's frame count, which a full-length
            // sound asks for: one frame less is what they take.
            if (!son->endFrame || *son->endFrame - son->startFrame.value_or(0) < 2) throw;
            // Starts again from the relative record, so the start frame is added once and not
            // twice. An end of 1500 is retried as 1499, and a second refusal is not caught.
            AppendRecord shorter = *son;
            *shorter.endFrame -= 1;
            append_verifie(media_pool, timeline, absolus(timeline, {shorter}), quoi_son);
        }
    }
    return timeline;
}

}  // namespace

Timeline build_new_timeline_with_segments(const Project& project, const MediaPool& media_pool, const std::string& name,
                                          const std::vector<AppendRecord>& records) {
    Timeline timeline = nouvelle_timeline_courante(project, media_pool, name);
    // `records` must hold at least one entry, or this throws with the new timeline already created
    // and current.
    append_verifie(media_pool, timeline, absolus(timeline, records), "les segments de la timeline coupée");
    return timeline;
}

Timeline build_multicam_timeline(const Project& project, const MediaPool& media_pool, const std::string& name,
                                 const std::vector<AppendRecord>& video_records,
                                 const std::optional<AppendRecord>& reference_audio, const std::string& cadence) {
    return construire(project, media_pool, name, video_records, "les plans du multicam", reference_audio,
                      "la piste son de référence", cadence);
}

Timeline build_beat_timeline(const Project& project, const MediaPool& media_pool, const std::string& name,
                             const std::vector<AppendRecord>& video_records, const std::optional<AppendRecord>& music,
                             const std::string& cadence) {
    return construire(project, media_pool, name, video_records, "les plans du montage au beat", music,
                      "la piste musique", cadence);
}

bool import_srt_into_timeline(const MediaPool& media_pool, const Timeline& timeline, const std::string& srt_path) {
    std::vector<MediaPoolItem> imported = media_pool.ImportMedia({srt_path});
    if (imported.empty() || !imported.front()) return false;
    if (!timeline.AddTrack("subtitle")) return false;
    // Counted after AddTrack, so the index is that of the last subtitle track, where the new one
    // is expected.
    const int piste = timeline.GetTrackCount("subtitle");
    AppendRecord record;
    record.mediaPoolItem = imported.front();
    record.trackIndex = piste;
    record.recordFrame = timeline.GetStartFrame();
    // The answer is ignored: rereading the track decides the result.
    media_pool.AppendToTimeline({record});
    return !list_track_items(timeline, "subtitle", piste).empty();
}

std::map<std::string, MediaPoolItem> import_clips(const MediaPool& media_pool, const std::vector<std::string>& paths) {
    std::vector<MediaPoolItem> imported = media_pool.ImportMedia(paths);
    if (imported.empty()) {
        throw ResolveConnectionError("MediaPool.ImportMedia a échoué pour " + std::to_string(paths.size()) +
                                     " fichier(s).");
    }
    std::map<std::string, MediaPoolItem> by_path;
    // Empty items and items without a path are left out, so the map can be smaller than `paths`,
    // or even empty, without an exception. When two items report the same path, the later one is
    // kept.
    for (const auto& item : imported) {
        if (!item) continue;
        std::string path = item.GetClipProperty("File Path");
        if (!path.empty()) by_path.insert_or_assign(path, item);
    }
    return by_path;
}

void organize_into_bins(const MediaPool& media_pool, const std::string& parent_folder_name,
                        const std::vector<std::pair<std::string, std::vector<std::string>>>& bins,
                        const std::map<std::string, MediaPoolItem>& items_by_path) {
    Folder parent = media_pool.AddSubFolder(media_pool.GetRootFolder(), parent_folder_name);
    if (!parent) throw ResolveConnectionError("Impossible de créer le bin '" + parent_folder_name + "'.");
    for (const auto& [bin_name, paths] : bins) {
        Folder bin = media_pool.AddSubFolder(parent, bin_name);
        // A refused sub-bin is passed over: its clips stay where they were and the other bins are
        // still filled.
        if (!bin) continue;
        std::vector<MediaPoolItem> items;
        // The lookup is exact, so the paths must be spelled like the map's keys; an unknown path
        // is skipped without notice.
        for (const auto& path : paths)
            if (auto it = items_by_path.find(path); it != items_by_path.end()) items.push_back(it->second);
        if (!items.empty()) media_pool.MoveClips(items, bin);
    }
}

}  // namespace vireline::ostravel::resolve
