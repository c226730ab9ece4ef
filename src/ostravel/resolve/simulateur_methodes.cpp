// Which calls each simulated object offers, and from which Resolve build. A name missing here
// is absent (a call raises "no attribute", dir() leaves it out) even when a handler exists, so
// the table is the one place that says what a build offers.

#include <charconv>

#include "ostravel/resolve/simulateur_objets.h"

namespace vireline::ostravel::resolve::sim {

namespace {

struct MethodeOfferte {
    const char* nom;
    std::vector<int> depuis;  // first build offering it; empty: every build played
};

// Floors of the calls a build adds, from the facts: dir() audits up to 21.0.4.5 list no speed
// or loudness-normalisation call; a public test log reports them on 21.1.
const std::vector<int> V21_0_4 = {21, 0, 4};
const std::vector<int> V21_1 = {21, 1};

const std::map<std::string, std::vector<MethodeOfferte>>& methodes() {
    // clang-format off
    static const std::map<std::string, std::vector<MethodeOfferte>> table = {
        {"Resolve",
         {{"GetProjectManager", {}}, {"OpenPage", {}}, {"GetCurrentPage", {}}, {"GetProductName", {}},
          {"GetVersion", {}}, {"GetVersionString", {}}}},
        {"ProjectManager",
         {{"GetCurrentProject", {}}, {"CreateProject", {}}, {"LoadProject", {}}, {"SaveProject", {}},
          {"GetProjectListInCurrentFolder", {}}, {"ExportProject", {}}, {"ImportProject", {}}}},
        {"Project",
         {{"GetName", {}}, {"GetMediaPool", {}}, {"GetCurrentTimeline", {}}, {"SetCurrentTimeline", {}},
          {"GetTimelineCount", {}}, {"GetTimelineByIndex", {}}, {"RefreshLUTList", {}}, {"GetSetting", {}},
          {"SetSetting", {}}}},
        {"Folder", {{"GetName", {}}, {"GetClipList", {}}, {"GetSubFolderList", {}}}},
        {"MediaPool",
         {{"GetRootFolder", {}}, {"GetCurrentFolder", {}}, {"AddSubFolder", {}}, {"SetCurrentFolder", {}},
          {"ImportMedia", {}}, {"CreateEmptyTimeline", {}}, {"CreateTimelineFromClips", {}},
          {"AppendToTimeline", {}}, {"MoveClips", {}}, {"DeleteTimelines", {}}, {"DeleteClips", {}},
          {"ImportTimelineFromFile", {}}}},
        {"MediaPoolItem",
         {{"GetName", {}}, {"GetUniqueId", {}}, {"GetMediaId", {}}, {"GetClipProperty", {}},
          {"LinkProxyMedia", {}}, {"GetClipColor", {}}, {"SetClipColor", {}}, {"ClearClipColor", {}},
          {"AddMarker", {}}, {"GetMarkers", {}}, {"DeleteMarkerByCustomData", {}}, {"DeleteMarkersByColor", {}},
          {"GetTimeline", V21_0_4}}},
        {"Timeline",
         {{"GetName", {}}, {"SetName", {}}, {"GetUniqueId", {}}, {"GetSetting", {}}, {"SetSetting", {}},
          {"GetStartFrame", {}}, {"GetEndFrame", {}}, {"GetStartTimecode", {}}, {"SetStartTimecode", {}},
          {"GetCurrentTimecode", {}}, {"SetCurrentTimecode", {}}, {"GetTrackCount", {}},
          {"GetItemListInTrack", {}}, {"GetTrackName", {}}, {"GetTrackSubType", {}}, {"SetTrackName", {}}, {"GetIsTrackLocked", {}},
          {"SetTrackLock", {}}, {"AddTrack", {}}, {"AddMarker", {}}, {"GetMarkers", {}},
          {"DeleteMarkerByCustomData", {}}, {"DeleteMarkersByColor", {}}, {"DeleteClips", {}},
          {"DuplicateTimeline", {}}, {"Export", {}}, {"NormalizeAudioLevel", V21_1},
          {"GetNormalizeAudioModes", V21_1}}},
        {"TimelineItem",
         {{"GetMediaPoolItem", {}}, {"GetName", {}}, {"GetStart", {}}, {"GetEnd", {}}, {"GetDuration", {}},
          {"GetSourceStartFrame", {}}, {"GetSourceEndFrame", {}}, {"GetSourceStartTime", {}},
          {"GetSourceEndTime", {}}, {"GetLeftOffset", {}}, {"GetRightOffset", {}}, {"GetUniqueId", {}},
          {"GetClipColor", {}}, {"SetClipColor", {}}, {"ClearClipColor", {}}, {"GetProperty", {}},
          {"SetProperty", {}}, {"SetCDL", {}}, {"AddFlag", {}}, {"ClearFlags", {}}, {"GetFlagList", {}},
          {"GetNodeGraph", {}}, {"AddMarker", {}}, {"GetMarkers", {}}, {"DeleteMarkerByCustomData", {}},
          {"DeleteMarkersByColor", {}}, {"GetSpeed", V21_1}, {"SetSpeed", V21_1}}},
        {"Graph",
         {{"GetNumNodes", {}}, {"GetNodeLabel", {}}, {"GetLUT", {}}, {"SetLUT", {}}, {"ResetAllGrades", {}},
          {"ApplyGradeFromDRX", {}}}},
    };
    // clang-format on
    return table;
}

bool atteinte(const std::vector<int>& version, const std::vector<int>& plancher) {
    for (std::size_t i = 0; i < plancher.size(); ++i) {
        const int v = i < version.size() ? version[i] : 0;
        if (v != plancher[i]) return v > plancher[i];
    }
    return true;
}

}  // namespace

bool methode_offerte(const EtatSimulateur& e, const std::string& type, const std::string& methode) {
    auto it = methodes().find(type);
    if (it == methodes().end()) return false;
    for (const auto& m : it->second)
        if (methode == m.nom) return atteinte(e.version(), m.depuis);
    return false;
}

std::vector<std::string> methodes_offertes(const EtatSimulateur& e, const std::string& type) {
    std::vector<std::string> out;
    auto it = methodes().find(type);
    if (it == methodes().end()) return out;
    for (const auto& m : it->second)
        if (atteinte(e.version(), m.depuis)) out.emplace_back(m.nom);
    return out;
}

std::vector<int> version_en_nombres(const std::string& texte) {
    std::vector<int> out;
    const char* p = texte.data();
    const char* fin = p + texte.size();
    while (p < fin && out.size() < 4) {
        int n = 0;
        auto r = std::from_chars(p, fin, n);
        if (r.ec != std::errc()) break;
        out.push_back(n);
        p = r.ptr;
        if (p < fin && *p == '.') ++p;
        else break;
    }
    if (out.empty()) out = {21, 0, 4};
    while (out.size() < 4) out.push_back(0);
    return out;
}

}  // namespace vireline::ostravel::resolve::sim
