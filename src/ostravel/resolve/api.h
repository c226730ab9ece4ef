#pragma once
// DaVinci Resolve's scripting objects as the system uses them. Each class is a nullable handle
// on a back-end object (bridge or simulator): "nothing" from Resolve is a handle that tests
// false. Methods keep Resolve's own names and arguments; indexes start at 1 and track types
// are "video", "audio", "subtitle". A call the system needs later is one line here (and, for
// the simulator, one handler in simulateur_projet.cpp or simulateur_timeline.cpp); the
// bridge forwards any public method.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/resolve/valeur.h"

namespace vireline::ostravel::resolve {

class Poignee {
public:
    Poignee() = default;
    explicit Poignee(ObjetPtr objet) : objet_(std::move(objet)) {}
    explicit operator bool() const { return objet_ != nullptr; }
    const ObjetPtr& objet() const { return objet_; }
    // Any call by name, for what the typed methods do not cover yet. A single list argument
    // must be wrapped, Liste{Valeur(list)}: braces around a lone Liste copy it instead.
    Valeur appeler(const std::string& methode, const Liste& arguments = {}) const;
    // dir() of the object: what this build offers. Test presence with this, never by calling.
    std::vector<std::string> dir() const;
    bool offre(const std::string& methode) const;

protected:
    ObjetPtr objet_;
};

class ProjectManager;
class Project;
class MediaPool;
class Folder;
class MediaPoolItem;
class Timeline;
class TimelineItem;
class NodeGraph;

class Resolve : public Poignee {
public:
    using Poignee::Poignee;
    ProjectManager GetProjectManager() const;      // nothing until Resolve is ready
    bool OpenPage(const std::string& page) const;  // "media", "edit", ...
    // Constants of the application object.
    Valeur EXPORT_DRT() const;
    Valeur NORMALIZE_AUDIO_SET_LEVEL_RELATIVE() const;
    Valeur NORMALIZE_AUDIO_SET_LEVEL_INDEPENDENT() const;
};

class ProjectManager : public Poignee {
public:
    using Poignee::Poignee;
    Project GetCurrentProject() const;
    // Nothing when the name is taken, and also when the current project blocks the switch
    // (unsaved changes): never conclude "name taken" from nothing.
    Project CreateProject(const std::string& name) const;
    Project LoadProject(const std::string& name) const;
    bool SaveProject() const;  // false on the never-saved "Untitled Project"
    bool ExportProject(const std::string& name, const std::string& path, bool with_stills_and_luts = true) const;
    // A .drp as a new project, named `name` (the archive's own name when empty).
    bool ImportProject(const std::string& path, const std::string& name = {}) const;
};

class Project : public Poignee {
public:
    using Poignee::Poignee;
    std::string GetName() const;
    MediaPool GetMediaPool() const;
    Timeline GetCurrentTimeline() const;
    bool SetCurrentTimeline(const Timeline& timeline) const;
    int GetTimelineCount() const;
    Timeline GetTimelineByIndex(int index) const;  // from 1
    bool RefreshLUTList() const;
    // As text; Resolve answers some settings as numbers (the frame rate: 24.0), written out.
    std::string GetSetting(const std::string& name) const;
    bool SetSetting(const std::string& name, const std::string& value) const;  // playback rate: always false
};

// One record of AppendToTimeline. startFrame/endFrame (exclusive) count in the clip's own rate
// from the file's first frame, 0, whatever its start timecode (temps_source.h builds them);
// without them the whole clip goes. recordFrame is an absolute timeline frame
// (GetStartFrame() + offset).
struct AppendRecord {
    Poignee mediaPoolItem;
    std::optional<std::int64_t> startFrame;
    std::optional<std::int64_t> endFrame;
    std::optional<int> mediaType;  // 1 picture only, 2 sound only (no other value exists)
    std::optional<int> trackIndex;
    std::optional<std::int64_t> recordFrame;

    Valeur en_valeur() const;
    static AppendRecord depuis_valeur(const Valeur& v);
};

class MediaPool : public Poignee {
public:
    using Poignee::Poignee;
    Folder GetRootFolder() const;
    Folder GetCurrentFolder() const;
    Folder AddSubFolder(const Folder& parent, const std::string& name) const;  // nothing when refused
    bool SetCurrentFolder(const Folder& folder) const;                         // imports and new timelines go there
    std::vector<MediaPoolItem> ImportMedia(const std::vector<std::string>& paths) const;
    Timeline CreateEmptyTimeline(const std::string& name) const;  // nothing when the name is taken
    // Onto the current timeline: one element per record, in order; a null handle for a record
    // Resolve refused. Nothing at all from Resolve gives an empty list. Not proof of placement:
    // a record dropped on an occupied span may come back as an item that is not on the
    // timeline (empty GetUniqueId); re-read the tracks (append_verifie does).
    std::vector<TimelineItem> AppendToTimeline(const std::vector<AppendRecord>& records) const;
    bool MoveClips(const std::vector<MediaPoolItem>& items, const Folder& target) const;
    bool DeleteTimelines(const std::vector<Timeline>& timelines) const;
    bool DeleteClips(const std::vector<MediaPoolItem>& clips) const;                           // from their bins
    Timeline ImportTimelineFromFile(const std::string& path, const Dict& options = {}) const;  // .drt
};

class Folder : public Poignee {
public:
    using Poignee::Poignee;
    std::string GetName() const;
    std::vector<MediaPoolItem> GetClipList() const;
    std::vector<Folder> GetSubFolderList() const;
};

class MediaPoolItem : public Poignee {
public:
    using Poignee::Poignee;
    std::string GetName() const;
    // "File Path" (empty for generated clips), "Clip Name", "FPS", "Frames", "Start" and
    // "Duration" (timecodes), "Type", "Resolution", ... as text; numbers answered by Resolve
    // are written out.
    std::string GetClipProperty(const std::string& name) const;
    bool LinkProxyMedia(const std::string& proxy_path) const;
    std::string GetUniqueId() const;
};

class Timeline : public Poignee {
public:
    using Poignee::Poignee;
    std::string GetName() const;
    bool SetName(const std::string& name) const;
    std::string GetUniqueId() const;
    std::string GetSetting(const std::string& name) const;
    bool SetSetting(const std::string& name, const std::string& value) const;
    std::int64_t GetStartFrame() const;  // 86400 (01:00:00:00) at 24 fps for a new timeline
    std::int64_t GetEndFrame() const;    // exclusive
    std::string GetStartTimecode() const;
    bool SetStartTimecode(const std::string& timecode) const;  // the whole timeline moves with it
    std::string GetCurrentTimecode() const;
    // The absolute timecode the window shows ("01:00:11:03"); false below the start.
    bool SetCurrentTimecode(const std::string& timecode) const;
    int GetTrackCount(const std::string& track_type) const;
    std::vector<TimelineItem> GetItemListInTrack(const std::string& track_type, int index) const;  // in order
    std::string GetTrackName(const std::string& track_type, int index) const;
    bool SetTrackName(const std::string& track_type, int index, const std::string& name) const;
    // `sub_type` is the audio layout ("mono", "stereo") or a subtitle track's language.
    bool AddTrack(const std::string& track_type, const std::optional<std::string>& sub_type = std::nullopt) const;
    bool GetIsTrackLocked(const std::string& track_type, int index) const;
    bool SetTrackLock(const std::string& track_type, int index, bool locked) const;
    // Frame counted from the timeline's first frame; false where a marker already stands.
    bool AddMarker(std::int64_t frame, const std::string& color, const std::string& name, const std::string& note,
                   std::int64_t duration, const std::string& custom_data = "") const;
    Dict GetMarkers() const;  // frame -> {"color", "duration", "note", "name", "customData"}
    bool DeleteMarkerByCustomData(const std::string& custom_data) const;  // false when none
    bool DeleteMarkersByColor(const std::string& color) const;            // "All" for every marker
    bool DeleteClips(const std::vector<TimelineItem>& items, bool ripple = false) const;
    Timeline DuplicateTimeline(const std::string& name) const;
    bool Export(const std::string& path, const Valeur& type, const Valeur& sub_type = {}) const;
    // Builds from 21.1 only (test with offre("NormalizeAudioLevel")); absent before.
    bool NormalizeAudioLevel(const std::vector<TimelineItem>& items, const Dict& settings) const;
};

class TimelineItem : public Poignee {
public:
    using Poignee::Poignee;
    MediaPoolItem GetMediaPoolItem() const;  // nothing for generated items
    std::string GetName() const;
    std::int64_t GetStart() const;  // timeline frames
    std::int64_t GetEnd() const;
    std::int64_t GetDuration() const;
    // Source frames from the file's first frame; use source_seconds (temps_source.h) rather
    // than these: their spaces differ for sound, mixed-rate and retimed items.
    std::int64_t GetSourceStartFrame() const;
    std::int64_t GetSourceEndFrame() const;
    std::int64_t GetLeftOffset() const;
    // Seconds in the media's timecode space (its start timecode included): only the difference
    // of the two is safe.
    double GetSourceStartTime() const;
    double GetSourceEndTime() const;
    std::string GetUniqueId() const;
    std::string GetClipColor() const;
    bool SetClipColor(const std::string& color) const;
    // Builds from 21.1 only (test with offre("GetSpeed")); absent before.
    Valeur GetSpeed() const;                    // {"Percentage": 100.0, ...}
    bool SetSpeed(const Dict& settings) const;  // {"Percentage": 50.0, "RippleTimeline": true}
    // Picture keys; speed and audio keys ("Volume", "AudioVolume", ...) read nothing and write
    // false on every measured build (a later one may open "AudioVolume": read it back).
    Valeur GetProperty(const std::string& key) const;
    Dict GetProperty() const;
    bool SetProperty(const std::string& key, const Valeur& value) const;
    bool SetCDL(const Dict& cdl) const;  // NodeIndex, Slope, Offset, Power, Saturation; no getter
    bool AddFlag(const std::string& color) const;
    bool ClearFlags(const std::string& color) const;  // "All" for every flag
    std::vector<std::string> GetFlagList() const;
    NodeGraph GetNodeGraph() const;
};

class NodeGraph : public Poignee {
public:
    using Poignee::Poignee;
    int GetNumNodes() const;
    std::string GetNodeLabel(int node) const;  // nodes from 1
    std::string GetLUT(int node) const;        // relative to the LUT root, forward slashes; "" when none
    // Resolved only under the master LUT folder: pass a path relative to it.
    bool SetLUT(int node, const std::string& path) const;
    bool ResetAllGrades() const;
};

// Helpers for back-ends and callers: handles of a kind from an answer.
template <class T>
T objet_de(const Valeur& v) {
    return T(v.est_objet() ? v.comme_objet() : nullptr);
}

template <class T>
std::vector<T> liste_de(const Valeur& v) {
    std::vector<T> out;
    if (v.est_liste()) {
        for (const auto& e : v.comme_liste()) out.push_back(objet_de<T>(e));
    } else if (v.est_dict()) {  // Resolve answers some lists as {1: a, 2: b}
        for (const auto& [k, e] : v.comme_dict()) out.push_back(objet_de<T>(e));
    }
    return out;
}

template <class T>
Liste valeurs_de(const std::vector<T>& handles) {
    Liste out;
    out.reserve(handles.size());
    for (const auto& h : handles) out.emplace_back(h.objet());
    return out;
}

}  // namespace vireline::ostravel::resolve
