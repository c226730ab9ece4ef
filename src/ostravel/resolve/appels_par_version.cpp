/*
 * Answers which scripting calls a given Resolve build offers. A build's text is cut into numbers,
 * and a lookup walks one static table of rows, each holding an object, a call, a first build and a
 * build that drops it. Both bounds go through the same floor comparison, so a call's life is a
 * half-open range: the first build is included, the dropping build is not. Listing an object's
 * calls reuses the single-call lookup, which keeps the range rule in one place. Nothing here talks
 * to Resolve.
 */
#include "ostravel/resolve/appels_par_version.h"

#include <charconv>

namespace vireline::ostravel::resolve {

namespace {

// These vectors are built during static initialisation, and the table copies them on its first
// use. That first use must therefore not come from another source file's static initialiser: a
// bound copied too early could be empty, and an empty bound means "every build" as a floor and
// "still offered" as an end.
const NumeroVersion V18_0 = {18, 0};
const NumeroVersion V18_5 = {18, 5};
const NumeroVersion V19_1 = {19, 1};
// The README of 24 July 2026, the first to list MediaPoolItem.GetTimeline, reported live on 21.0.4.
const NumeroVersion V21_0_4 = {21, 0, 4};
// The 21.1 scripting stub: speed, loudness normaliser, and the plural settings and properties
// in place of the singular ones.
const NumeroVersion V21_1 = {21, 1};

}  // namespace

// Copied from V18_5, so it has to stay below it: variables of one source file are initialised in
// the order they are written.
const NumeroVersion VERSION_MINIMALE = V18_5;

const std::vector<AppelDocumente>& appels_documentes() {
    // clang-format off
    static const std::vector<AppelDocumente> table = {
        {"Resolve", "GetProjectManager", {}, {}}, {"Resolve", "OpenPage", {}, {}},
        {"Resolve", "GetCurrentPage", V18_0, {}}, {"Resolve", "GetProductName", {}, {}},
        {"Resolve", "GetVersion", {}, {}}, {"Resolve", "GetVersionString", {}, {}},

        {"ProjectManager", "GetCurrentProject", {}, {}}, {"ProjectManager", "CreateProject", {}, {}},
        {"ProjectManager", "LoadProject", {}, {}}, {"ProjectManager", "SaveProject", {}, {}},
        {"ProjectManager", "GetProjectListInCurrentFolder", {}, {}}, {"ProjectManager", "ExportProject", {}, {}},
        {"ProjectManager", "ImportProject", {}, {}}, {"ProjectManager", "DeleteProject", {}, {}},

        {"Project", "GetName", {}, {}}, {"Project", "GetMediaPool", {}, {}},
        {"Project", "GetCurrentTimeline", {}, {}}, {"Project", "SetCurrentTimeline", {}, {}},
        {"Project", "GetTimelineCount", {}, {}}, {"Project", "GetTimelineByIndex", {}, {}},
        {"Project", "RefreshLUTList", {}, {}}, {"Project", "GetSetting", {}, {}}, {"Project", "SetSetting", {}, {}},

        {"Folder", "GetName", {}, {}}, {"Folder", "GetClipList", {}, {}}, {"Folder", "GetSubFolderList", {}, {}},

        {"MediaPool", "GetRootFolder", {}, {}}, {"MediaPool", "GetCurrentFolder", {}, {}},
        {"MediaPool", "AddSubFolder", {}, {}}, {"MediaPool", "SetCurrentFolder", {}, {}},
        {"MediaPool", "ImportMedia", {}, {}}, {"MediaPool", "CreateEmptyTimeline", {}, {}},
        {"MediaPool", "CreateTimelineFromClips", {}, {}}, {"MediaPool", "AppendToTimeline", {}, {}},
        {"MediaPool", "MoveClips", {}, {}}, {"MediaPool", "DeleteTimelines", V18_0, {}},
        {"MediaPool", "DeleteClips", {}, {}}, {"MediaPool", "ImportTimelineFromFile", {}, {}},

        {"MediaPoolItem", "GetName", {}, {}}, {"MediaPoolItem", "GetUniqueId", V18_0, {}},
        {"MediaPoolItem", "GetMediaId", {}, {}}, {"MediaPoolItem", "GetClipProperty", {}, {}},
        {"MediaPoolItem", "LinkProxyMedia", {}, {}}, {"MediaPoolItem", "GetClipColor", {}, {}},
        {"MediaPoolItem", "SetClipColor", {}, {}}, {"MediaPoolItem", "ClearClipColor", {}, {}},
        {"MediaPoolItem", "AddMarker", {}, {}}, {"MediaPoolItem", "GetMarkers", {}, {}},
        {"MediaPoolItem", "DeleteMarkerByCustomData", {}, {}}, {"MediaPoolItem", "DeleteMarkersByColor", {}, {}},
        {"MediaPoolItem", "GetTimeline", V21_0_4, {}},

        {"Timeline", "GetName", {}, {}}, {"Timeline", "SetName", {}, {}}, {"Timeline", "GetUniqueId", V18_0, {}},
        {"Timeline", "GetSetting", {}, V21_1}, {"Timeline", "SetSetting", {}, V21_1},
        {"Timeline", "GetSettings", V21_1, {}}, {"Timeline", "SetSettings", V21_1, {}},
        {"Timeline", "GetStartFrame", {}, {}}, {"Timeline", "GetEndFrame", {}, {}},
        {"Timeline", "GetStartTimecode", V18_0, {}}, {"Timeline", "SetStartTimecode", V18_0, {}},
        {"Timeline", "GetCurrentTimecode", {}, {}}, {"Timeline", "SetCurrentTimecode", V18_0, {}},
        {"Timeline", "GetTrackCount", {}, {}}, {"Timeline", "GetItemListInTrack", {}, {}},
        {"Timeline", "GetTrackName", {}, {}}, {"Timeline", "GetTrackSubType", V19_1, {}},
        {"Timeline", "SetTrackName", {}, {}}, {"Timeline", "GetIsTrackLocked", V18_5, {}},
        {"Timeline", "SetTrackLock", V18_5, {}}, {"Timeline", "AddTrack", V18_5, {}},
        {"Timeline", "AddMarker", {}, {}}, {"Timeline", "GetMarkers", {}, {}},
        {"Timeline", "DeleteMarkerByCustomData", {}, {}}, {"Timeline", "DeleteMarkersByColor", {}, {}},
        {"Timeline", "DeleteClips", V18_5, {}}, {"Timeline", "DuplicateTimeline", {}, {}},
        {"Timeline", "Export", {}, {}}, {"Timeline", "ApplyGradeFromDRX", {}, V19_1},
        {"Timeline", "NormalizeAudioLevel", V21_1, {}}, {"Timeline", "GetNormalizeAudioModes", V21_1, {}},

        {"TimelineItem", "GetMediaPoolItem", {}, {}}, {"TimelineItem", "GetName", {}, {}},
        {"TimelineItem", "GetStart", {}, {}}, {"TimelineItem", "GetEnd", {}, {}},
        {"TimelineItem", "GetDuration", {}, {}},
        {"TimelineItem", "GetSourceStartFrame", V19_1, {}}, {"TimelineItem", "GetSourceEndFrame", V19_1, {}},
        {"TimelineItem", "GetSourceStartTime", V19_1, {}}, {"TimelineItem", "GetSourceEndTime", V19_1, {}},
        {"TimelineItem", "GetLeftOffset", {}, {}}, {"TimelineItem", "GetRightOffset", {}, {}},
        {"TimelineItem", "GetUniqueId", V18_0, {}}, {"TimelineItem", "GetClipColor", {}, {}},
        {"TimelineItem", "SetClipColor", {}, {}}, {"TimelineItem", "ClearClipColor", {}, {}},
        {"TimelineItem", "GetProperty", V18_0, V21_1}, {"TimelineItem", "SetProperty", V18_0, V21_1},
        {"TimelineItem", "GetProperties", V21_1, {}}, {"TimelineItem", "SetProperties", V21_1, {}},
        {"TimelineItem", "SetCDL", {}, {}}, {"TimelineItem", "AddFlag", {}, {}},
        {"TimelineItem", "ClearFlags", {}, {}}, {"TimelineItem", "GetFlagList", {}, {}},
        // The item's own LUT calls: deprecated from 19.1 (the node graph's replace them), gone in 21.1.
        {"TimelineItem", "SetLUT", {}, V21_1}, {"TimelineItem", "GetLUT", V18_0, V21_1},
        {"TimelineItem", "GetNodeGraph", V19_1, {}}, {"TimelineItem", "AddMarker", {}, {}},
        {"TimelineItem", "GetMarkers", {}, {}}, {"TimelineItem", "DeleteMarkerByCustomData", {}, {}},
        {"TimelineItem", "DeleteMarkersByColor", {}, {}},
        {"TimelineItem", "GetSpeed", V21_1, {}}, {"TimelineItem", "SetSpeed", V21_1, {}},

        {"Graph", "GetNumNodes", V19_1, {}}, {"Graph", "GetNodeLabel", V19_1, {}},
        {"Graph", "GetLUT", V19_1, {}}, {"Graph", "SetLUT", V19_1, {}},
        {"Graph", "ResetAllGrades", V19_1, {}}, {"Graph", "ApplyGradeFromDRX", V19_1, {}},
    };
    // clang-format on
    return table;
}

// Reads numbers separated by single dots and stops at the first thing that does not fit, keeping
// what it already has. "18.5.1b6" gives 18, 5, 1 and stops at the "b"; "19." gives 19; "v19" or a
// leading space gives an empty result.
NumeroVersion version_en_nombres(const std::string& texte) {
    NumeroVersion out;
    const char* p = texte.data();
    const char* fin = p + texte.size();
    while (p < fin && out.size() < 4) {
        int n = 0;
        const auto r = std::from_chars(p, fin, n);
        // from_chars accepts a minus sign, hence the test on n. A number too large for an int also
        // sets ec, so it ends the reading instead of wrapping round.
        if (r.ec != std::errc() || n < 0) break;
        out.push_back(n);
        p = r.ptr;
        if (p < fin && *p == '.') ++p;
        else break;
    }
    return out;
}

// Keeps at least two numbers when there are two: {21, 0, 0} becomes "21.0" and {18, 5, 1, 0}
// becomes "18.5.1". A lone {19} stays "19", and an empty version gives an empty text.
std::string texte_version(const NumeroVersion& version) {
    std::size_t n = version.size();
    while (n > 2 && version[n - 1] == 0) --n;
    std::string texte;
    for (std::size_t i = 0; i < n; ++i) texte += (i ? "." : "") + std::to_string(version[i]);
    return texte;
}

bool version_atteinte(const NumeroVersion& version, const NumeroVersion& plancher) {
    for (std::size_t i = 0; i < plancher.size(); ++i) {
        const int v = i < version.size() ? version[i] : 0;
        if (v != plancher[i]) return v > plancher[i];
    }
    return true;
}

bool appel_documente(const NumeroVersion& version, const std::string& objet, const std::string& methode) {
    // The empty end must be tested before the comparison: version_atteinte answers true for an
    // empty floor, which would make a call with no end look withdrawn. For
    // TimelineItem.GetProperty, from 18.0 to 21.1, build 19.1 gives true and 21.1 gives false.
    for (const auto& a : appels_documentes())
        if (objet == a.objet && methode == a.methode)
            return version_atteinte(version, a.depuis) && (a.jusqua.empty() || !version_atteinte(version, a.jusqua));
    // Reached when the pair has no row, so false can also mean that the table does not know the
    // call.
    return false;
}

std::vector<std::string> appels_de(const NumeroVersion& version, const std::string& objet) {
    std::vector<std::string> out;
    // Each row of the object is looked up again by name, a nested scan that a table this small can
    // afford. For "Graph" on 18.5 the result is empty, since its rows all start at 19.1.
    for (const auto& a : appels_documentes())
        if (objet == a.objet && appel_documente(version, objet, a.methode)) out.emplace_back(a.methode);
    return out;
}

}  // namespace vireline::ostravel::resolve
