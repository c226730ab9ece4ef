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
    ProjectManager GetProjectManager() const;  // nothing until Resolve is ready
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
    Project CreateProject(const std::string& name) const;  // nothing when the name is taken
    Project LoadProject(const std::string& name) const;
    bool SaveProject() const;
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
    std::string GetSetting(const std::string& name) const;
    bool SetSetting(const std::string& name, const std::string& value) const;
};

// One record of AppendToTimeline. Source frames are counted in the clip's own rate, like its
// "Start" property; without startFrame/endFrame the whole clip goes.
struct AppendRecord {
    Poignee mediaPoolItem;
    std::optional<std::int64_t> startFrame;
    std::optional<std::int64_t> endFrame;
    std::optional<int> mediaType;  // 1 video, 2 audio, 3 subtitle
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
    bool SetCurrentFolder(const Folder& folder) const;  // imports and new timelines go there
    std::vector<MediaPoolItem> ImportMedia(const std::vector<std::string>& paths) const;
    Timeline CreateEmptyTimeline(const std::string& name) const;  // nothing when the name is taken
    // Onto the current timeline: one element per record, in order; a null handle for a record
    // Resolve refused. Nothing at all from Resolve gives an empty list.
    std::vector<TimelineItem> AppendToTimeline(const std::vector<AppendRecord>& records) const;
    bool MoveClips(const std::vector<MediaPoolItem>& items, const Folder& target) const;
    bool DeleteTimelines(const std::vector<Timeline>& timelines) const;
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
    // "File Path" (empty for generated clips), "Clip Name", "FPS", "Frames", "Start",
    // "Duration", "Type", ... as text; numbers answered by Resolve are written out.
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
    std::int64_t GetStartFrame() const;
    std::int64_t GetEndFrame() const;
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
    bool DeleteMarkersByColor(const std::string& color) const;           // "All" for every marker
    bool DeleteClips(const std::vector<TimelineItem>& items, bool ripple = false) const;
    Timeline DuplicateTimeline(const std::string& name) const;
    bool Export(const std::string& path, const Valeur& type, const Valeur& sub_type = {}) const;
    bool NormalizeAudioLevel(const std::vector<TimelineItem>& items, const Dict& settings) const;
};

class TimelineItem : public Poignee {
public:
    using Poignee::Poignee;
    MediaPoolItem GetMediaPoolItem() const;  // nothing for generated items
    std::string GetName() const;
    std::int64_t GetStart() const;     // timeline frames
    std::int64_t GetEnd() const;
    std::int64_t GetDuration() const;
    std::int64_t GetSourceStartFrame() const;  // source frames
    std::int64_t GetSourceEndFrame() const;
    std::int64_t GetLeftOffset() const;
    std::string GetUniqueId() const;
    std::string GetClipColor() const;
    bool SetClipColor(const std::string& color) const;
    Valeur GetSpeed() const;  // {"Percentage": 100.0, ...}
    bool SetSpeed(const Dict& settings) const;  // {"Percentage": 50.0, "RippleTimeline": true}
    Valeur GetProperty(const std::string& key) const;
    Dict GetProperty() const;
    bool SetProperty(const std::string& key, const Valeur& value) const;
    bool SetCDL(const Dict& cdl) const;  // NodeIndex, Slope, Offset, Power, Saturation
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
    std::string GetLUT(int node) const;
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
