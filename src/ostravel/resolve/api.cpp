/*
 * Turns typed C++ calls into calls by method name on live Resolve objects, and turns the dynamic
 * answers back into C++ types. A wrapper packs its arguments into a Liste in the order the host
 * expects and hands them to Poignee::appeler, which forwards them to the held object. The returned
 * Valeur is then reduced to a bool, text, a rounded integer, another handle or a vector of
 * handles. Timeline settings and item properties take a detour through two helpers that cope with
 * both shapes of the scripting API. No answer is cached here, so a getter called twice asks the
 * host twice.
 */
#include "ostravel/resolve/api.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vireline::ostravel::resolve {

namespace {

// 21.1 replaced the timeline's settings and the item's properties by plural calls that give or
// take the whole dictionary: the singular form is tried first, the plural one where it is absent.
Valeur lire_cle(const Poignee& p, const char* singulier, const char* pluriel, const std::optional<std::string>& cle) {
    // Only MethodeAbsente leads to the plural call. Any other exception, including the
    // std::logic_error that appeler throws for a null handle, goes straight to the caller.
    try {
        return cle ? p.appeler(singulier, {*cle}) : p.appeler(singulier);
    } catch (const MethodeAbsente&) {
        // The plural method is called without arguments and returns the whole dictionary, from
        // which the one wanted key is picked here.
        const Valeur tout = p.appeler(pluriel);
        // Without a key the caller asked for everything, so the answer is passed on as it came,
        // whatever its type.
        if (!cle) return tout;
        // An answer that is not a dictionary cannot be indexed by key; an empty Valeur stands for
        // "no value" instead.
        return tout.est_dict() ? tout[*cle] : Valeur();
    }
}

// Writes one key and returns whether the host answered with a true value. The existence of the
// singular method decides the route, not its success.
bool ecrire_cle(const Poignee& p, const char* singulier, const char* pluriel, const std::string& cle,
                const Valeur& valeur) {
    // A false answer from the singular method is final: the host has the method and did not accept
    // the value, so the plural form is not tried.
    try {
        return p.appeler(singulier, {cle, valeur}).vrai();
    } catch (const MethodeAbsente&) {
        // The plural form takes a dictionary, so the pair is sent as a dictionary with this single
        // entry. Setting "a" to "1" becomes one argument, {"a": "1"}, in place of the two
        // arguments "a" and "1".
        Dict d;
        d[Cle(cle)] = valeur;
        return p.appeler(pluriel, Liste{Valeur(std::move(d))}).vrai();
    }
}

// Rounds to the nearest integer, halves away from zero: 23.6 gives 24 and -2.5 gives -3. An answer
// without a number gives 0, so callers cannot tell a real 0 from a missing value.
std::int64_t entier(const Valeur& v) {
    auto n = v.nombre();
    return n ? static_cast<std::int64_t>(std::llround(*n)) : 0;
}

// Accepts both shapes a collection can arrive in. For a dictionary the keys are dropped and the
// values kept, in the dictionary's own iteration order; anything else, such as an empty answer,
// gives an empty vector.
std::vector<std::string> textes(const Valeur& v) {
    std::vector<std::string> out;
    if (v.est_liste()) {
        for (const auto& e : v.comme_liste()) out.push_back(e.texte());
    } else if (v.est_dict()) {
        for (const auto& [k, e] : v.comme_dict()) out.push_back(e.texte());
    }
    return out;
}

// Converts strings one for one, keeping order and duplicates. The result is a plain Liste: a
// caller that wants to send it as one argument must still wrap it in a Valeur.
Liste textes_en_valeurs(const std::vector<std::string>& v) {
    Liste out;
    for (const auto& s : v) out.emplace_back(s);
    return out;
}

}  // namespace

// Common gate for the method calls below. A null handle raises std::logic_error naming the method,
// so a getter that came back without an object shows up at the first call made on it, with the
// name of that call.
Valeur Poignee::appeler(const std::string& methode, const Liste& arguments) const {
    if (!objet_) throw std::logic_error("appel de " + methode + " sur un objet Resolve nul");
    return objet_->appeler(methode, arguments);
}

std::vector<std::string> Poignee::dir() const {
    if (!objet_) throw std::logic_error("dir() d'un objet Resolve nul");
    return objet_->noms();
}

// Exact, case-sensitive search in the names the object reports. The list is fetched again on each
// call, so a caller testing many names does better to keep the result of dir(). Throws on a null
// handle, through dir().
bool Poignee::offre(const std::string& methode) const {
    const auto noms = dir();
    return std::find(noms.begin(), noms.end(), methode) != noms.end();
}

// --- Resolve -------------------------------------------------------------------------------

ProjectManager Resolve::GetProjectManager() const { return objet_de<ProjectManager>(appeler("GetProjectManager")); }
bool Resolve::OpenPage(const std::string& page) const { return appeler("OpenPage", {page}).vrai(); }
// Constants are read from the running object by name rather than written here as numbers, and stay
// a Valeur so that they can be handed back unchanged, for instance as the type given to
// Timeline::Export.
Valeur Resolve::EXPORT_DRT() const { return objet()->constante("EXPORT_DRT"); }
Valeur Resolve::NORMALIZE_AUDIO_SET_LEVEL_RELATIVE() const {
    return objet()->constante("NORMALIZE_AUDIO_SET_LEVEL_RELATIVE");
}
Valeur Resolve::NORMALIZE_AUDIO_SET_LEVEL_INDEPENDENT() const {
    return objet()->constante("NORMALIZE_AUDIO_SET_LEVEL_INDEPENDENT");
}

// --- ProjectManager ------------------------------------------------------------------------

Project ProjectManager::GetCurrentProject() const { return objet_de<Project>(appeler("GetCurrentProject")); }
Project ProjectManager::CreateProject(const std::string& name) const {
    return objet_de<Project>(appeler("CreateProject", {name}));
}
Project ProjectManager::LoadProject(const std::string& name) const {
    return objet_de<Project>(appeler("LoadProject", {name}));
}
bool ProjectManager::SaveProject() const { return appeler("SaveProject").vrai(); }
bool ProjectManager::ImportProject(const std::string& path, const std::string& name) const {
    Liste args{path};
    // An empty name is left out of the call rather than sent as "". The host then sees one
    // argument, the path, and not a request for a project with an empty name.
    if (!name.empty()) args.emplace_back(name);
    return appeler("ImportProject", args).vrai();
}
bool ProjectManager::ExportProject(const std::string& name, const std::string& path, bool with_stills_and_luts) const {
    return appeler("ExportProject", {name, path, with_stills_and_luts}).vrai();
}

// --- Project -------------------------------------------------------------------------------

std::string Project::GetName() const { return appeler("GetName").texte(); }
MediaPool Project::GetMediaPool() const { return objet_de<MediaPool>(appeler("GetMediaPool")); }
Timeline Project::GetCurrentTimeline() const { return objet_de<Timeline>(appeler("GetCurrentTimeline")); }
// The wrapper is a C++ type the host knows nothing about, so the underlying object is what travels
// as the argument. The other methods taking a folder, clip or timeline unwrap it the same way.
bool Project::SetCurrentTimeline(const Timeline& timeline) const {
    return appeler("SetCurrentTimeline", {timeline.objet()}).vrai();
}
// An answer without a number counts as 0 timelines, so a loop over the count simply does not run.
int Project::GetTimelineCount() const { return static_cast<int>(entier(appeler("GetTimelineCount"))); }
// The index is passed on unchanged. Resolve numbers timelines from 1, so a full walk goes from 1
// to GetTimelineCount() inclusive.
Timeline Project::GetTimelineByIndex(int index) const {
    return objet_de<Timeline>(appeler("GetTimelineByIndex", {index}));
}
bool Project::RefreshLUTList() const { return appeler("RefreshLUTList").vrai(); }
// Unlike Timeline::GetSetting, this goes directly to the singular method: if the host lacks it,
// MethodeAbsente reaches the caller.
std::string Project::GetSetting(const std::string& name) const { return appeler("GetSetting", {name}).texte(); }
bool Project::SetSetting(const std::string& name, const std::string& value) const {
    return appeler("SetSetting", {name, value}).vrai();
}

// --- AppendRecord --------------------------------------------------------------------------

Valeur AppendRecord::en_valeur() const {
    // The clip is written in every case, the other keys only when they hold a value. The test is
    // on presence, not on the number: a startFrame of 0 is sent, an unset one leaves its key out
    // of the dictionary.
    Dict d;
    d[Cle("mediaPoolItem")] = Valeur(mediaPoolItem.objet());
    if (startFrame) d[Cle("startFrame")] = *startFrame;
    if (endFrame) d[Cle("endFrame")] = *endFrame;
    if (mediaType) d[Cle("mediaType")] = *mediaType;
    if (trackIndex) d[Cle("trackIndex")] = *trackIndex;
    if (recordFrame) d[Cle("recordFrame")] = *recordFrame;
    return d;
}

// Reverse of en_valeur, reading a record back from a dynamic value. It also accepts the short form
// in which the clip stands alone, and then leaves the range, track and position fields as a new
// AppendRecord has them.
AppendRecord AppendRecord::depuis_valeur(const Valeur& v) {
    AppendRecord r;
    if (v.est_objet()) {  // a bare media-pool item: the whole clip
        r.mediaPoolItem = Poignee(v.comme_objet());
        return r;
    }
    // A clip key that holds no object gives a null handle instead of an error here; calling a
    // method on that handle is what throws.
    r.mediaPoolItem = Poignee(v["mediaPoolItem"].est_objet() ? v["mediaPoolItem"].comme_objet() : nullptr);
    auto entier_optionnel = [&](const char* cle) -> std::optional<std::int64_t> {
        auto n = v[cle].nombre();
        // Text is turned down even when nombre() finds a number in it: "100" leaves the field
        // unset, while the number 100 fills it. A number with a fraction is rounded, so 99.6
        // becomes 100.
        if (!n || v[cle].est_texte()) return std::nullopt;
        return static_cast<std::int64_t>(std::llround(*n));
    };
    r.startFrame = entier_optionnel("startFrame");
    r.endFrame = entier_optionnel("endFrame");
    // These two fields are ints, narrower than the 64-bit result of the lambda, hence the separate
    // test and cast. They are assigned only when the key gave a number.
    if (auto t = entier_optionnel("mediaType")) r.mediaType = static_cast<int>(*t);
    if (auto t = entier_optionnel("trackIndex")) r.trackIndex = static_cast<int>(*t);
    r.recordFrame = entier_optionnel("recordFrame");
    return r;
}

// --- MediaPool -----------------------------------------------------------------------------

Folder MediaPool::GetRootFolder() const { return objet_de<Folder>(appeler("GetRootFolder")); }
Folder MediaPool::GetCurrentFolder() const { return objet_de<Folder>(appeler("GetCurrentFolder")); }
Folder MediaPool::AddSubFolder(const Folder& parent, const std::string& name) const {
    return objet_de<Folder>(appeler("AddSubFolder", {parent.objet(), name}));
}
bool MediaPool::SetCurrentFolder(const Folder& folder) const {
    return appeler("SetCurrentFolder", {folder.objet()}).vrai();
}
std::vector<MediaPoolItem> MediaPool::ImportMedia(const std::vector<std::string>& paths) const {
    // The paths must reach the host as one list argument. The explicit Valeur makes them a single
    // element of the argument list; without it the braces could be taken as a copy of the list,
    // with one argument per path.
    return liste_de<MediaPoolItem>(appeler("ImportMedia", Liste{Valeur(textes_en_valeurs(paths))}));
}
Timeline MediaPool::CreateEmptyTimeline(const std::string& name) const {
    return objet_de<Timeline>(appeler("CreateEmptyTimeline", {name}));
}
// Converts the records in order and sends them in a single call, as one argument holding a list of
// dictionaries. An empty vector still makes the call, with an empty list.
std::vector<TimelineItem> MediaPool::AppendToTimeline(const std::vector<AppendRecord>& records) const {
    Liste l;
    for (const auto& r : records) l.push_back(r.en_valeur());
    return liste_de<TimelineItem>(appeler("AppendToTimeline", Liste{Valeur(std::move(l))}));
}
bool MediaPool::MoveClips(const std::vector<MediaPoolItem>& items, const Folder& target) const {
    // The list of clips is the first of two arguments here, so the braces cannot be mistaken for a
    // copy of that list and no explicit Valeur is needed, unlike in the two deletions below.
    return appeler("MoveClips", {valeurs_de(items), target.objet()}).vrai();
}
bool MediaPool::DeleteTimelines(const std::vector<Timeline>& timelines) const {
    return appeler("DeleteTimelines", Liste{Valeur(valeurs_de(timelines))}).vrai();
}
bool MediaPool::DeleteClips(const std::vector<MediaPoolItem>& clips) const {
    return appeler("DeleteClips", Liste{Valeur(valeurs_de(clips))}).vrai();
}
Timeline MediaPool::ImportTimelineFromFile(const std::string& path, const Dict& options) const {
    Liste args{path};
    // Empty options are omitted, so the host receives the path alone rather than an empty
    // dictionary.
    if (!options.empty()) args.emplace_back(options);
    return objet_de<Timeline>(appeler("ImportTimelineFromFile", args));
}

// --- Folder --------------------------------------------------------------------------------

std::string Folder::GetName() const { return appeler("GetName").texte(); }
std::vector<MediaPoolItem> Folder::GetClipList() const { return liste_de<MediaPoolItem>(appeler("GetClipList")); }
std::vector<Folder> Folder::GetSubFolderList() const { return liste_de<Folder>(appeler("GetSubFolderList")); }

// --- MediaPoolItem -------------------------------------------------------------------------

std::string MediaPoolItem::GetName() const { return appeler("GetName").texte(); }
std::string MediaPoolItem::GetClipProperty(const std::string& name) const {
    return appeler("GetClipProperty", {name}).texte();
}
bool MediaPoolItem::LinkProxyMedia(const std::string& proxy_path) const {
    return appeler("LinkProxyMedia", {proxy_path}).vrai();
}
std::string MediaPoolItem::GetUniqueId() const { return appeler("GetUniqueId").texte(); }

// --- Timeline ------------------------------------------------------------------------------

std::string Timeline::GetName() const { return appeler("GetName").texte(); }
bool Timeline::SetName(const std::string& name) const { return appeler("SetName", {name}).vrai(); }
std::string Timeline::GetUniqueId() const { return appeler("GetUniqueId").texte(); }
// Goes through lire_cle, so the same call works whether the host offers the reading by key or only
// the full dictionary. The value comes back as text in both cases.
std::string Timeline::GetSetting(const std::string& name) const {
    return lire_cle(*this, "GetSetting", "GetSettings", name).texte();
}
bool Timeline::SetSetting(const std::string& name, const std::string& value) const {
    return ecrire_cle(*this, "SetSetting", "SetSettings", name, value);
}
// Frame positions pass through entier, so 0 can mean a timeline starting at frame 0 or an answer
// that held no number.
std::int64_t Timeline::GetStartFrame() const { return entier(appeler("GetStartFrame")); }
std::int64_t Timeline::GetEndFrame() const { return entier(appeler("GetEndFrame")); }
std::string Timeline::GetStartTimecode() const { return appeler("GetStartTimecode").texte(); }
bool Timeline::SetStartTimecode(const std::string& timecode) const {
    return appeler("SetStartTimecode", {timecode}).vrai();
}
std::string Timeline::GetCurrentTimecode() const { return appeler("GetCurrentTimecode").texte(); }
bool Timeline::SetCurrentTimecode(const std::string& timecode) const {
    return appeler("SetCurrentTimecode", {timecode}).vrai();
}
int Timeline::GetTrackCount(const std::string& track_type) const {
    return static_cast<int>(entier(appeler("GetTrackCount", {track_type})));
}
// The type and index select the track and are passed on unchanged. Resolve numbers the tracks of a
// type from 1, so a walk goes from 1 to GetTrackCount(track_type) inclusive.
std::vector<TimelineItem> Timeline::GetItemListInTrack(const std::string& track_type, int index) const {
    return liste_de<TimelineItem>(appeler("GetItemListInTrack", {track_type, index}));
}
std::string Timeline::GetTrackName(const std::string& track_type, int index) const {
    return appeler("GetTrackName", {track_type, index}).texte();
}
bool Timeline::SetTrackName(const std::string& track_type, int index, const std::string& name) const {
    return appeler("SetTrackName", {track_type, index, name}).vrai();
}
bool Timeline::AddTrack(const std::string& track_type, const std::optional<std::string>& sub_type) const {
    Liste args{track_type};
    // Presence decides here, not content: an unset sub_type is left out, whereas one set to an
    // empty string is still sent. AddTrack("audio", "stereo") therefore sends two arguments and
    // AddTrack("video", nullopt) sends one.
    if (sub_type) args.emplace_back(*sub_type);
    return appeler("AddTrack", args).vrai();
}
bool Timeline::GetIsTrackLocked(const std::string& track_type, int index) const {
    return appeler("GetIsTrackLocked", {track_type, index}).vrai();
}
bool Timeline::SetTrackLock(const std::string& track_type, int index, bool locked) const {
    return appeler("SetTrackLock", {track_type, index, locked}).vrai();
}
// The arguments are positional, so their order must stay as it is, and the six are sent even when
// texts are empty. The custom_data given here is the text DeleteMarkerByCustomData later uses to
// find the marker.
bool Timeline::AddMarker(std::int64_t frame, const std::string& color, const std::string& name, const std::string& note,
                         std::int64_t duration, const std::string& custom_data) const {
    return appeler("AddMarker", {frame, color, name, note, duration, custom_data}).vrai();
}
Dict Timeline::GetMarkers() const {
    Valeur v = appeler("GetMarkers");
    // Anything but a dictionary becomes an empty one, so callers can iterate without a test, but
    // they cannot tell a timeline without markers from an unexpected answer.
    return v.est_dict() ? v.comme_dict() : Dict{};
}
bool Timeline::DeleteMarkerByCustomData(const std::string& custom_data) const {
    return appeler("DeleteMarkerByCustomData", {custom_data}).vrai();
}
bool Timeline::DeleteMarkersByColor(const std::string& color) const {
    return appeler("DeleteMarkersByColor", {color}).vrai();
}
bool Timeline::DeleteClips(const std::vector<TimelineItem>& items, bool ripple) const {
    return appeler("DeleteClips", {valeurs_de(items), ripple}).vrai();
}
Timeline Timeline::DuplicateTimeline(const std::string& name) const {
    return objet_de<Timeline>(appeler("DuplicateTimeline", {name}));
}
bool Timeline::Export(const std::string& path, const Valeur& type, const Valeur& sub_type) const {
    Liste args{path, type};
    // An empty Valeur means "no subtype" and shortens the call to path and type. Any other value
    // is passed on as the third argument.
    if (!sub_type.est_rien()) args.push_back(sub_type);
    return appeler("Export", args).vrai();
}
bool Timeline::NormalizeAudioLevel(const std::vector<TimelineItem>& items, const Dict& settings) const {
    return appeler("NormalizeAudioLevel", {valeurs_de(items), settings}).vrai();
}

// --- TimelineItem --------------------------------------------------------------------------

MediaPoolItem TimelineItem::GetMediaPoolItem() const { return objet_de<MediaPoolItem>(appeler("GetMediaPoolItem")); }
std::string TimelineItem::GetName() const { return appeler("GetName").texte(); }
std::int64_t TimelineItem::GetStart() const { return entier(appeler("GetStart")); }
std::int64_t TimelineItem::GetEnd() const { return entier(appeler("GetEnd")); }
std::int64_t TimelineItem::GetDuration() const { return entier(appeler("GetDuration")); }
std::int64_t TimelineItem::GetSourceStartFrame() const { return entier(appeler("GetSourceStartFrame")); }
std::int64_t TimelineItem::GetSourceEndFrame() const { return entier(appeler("GetSourceEndFrame")); }
std::int64_t TimelineItem::GetLeftOffset() const { return entier(appeler("GetLeftOffset")); }
// Times keep their fraction, which entier would lose: 12.48 stays 12.48 here. A missing number
// gives 0.0, as the frame getters give 0.
double TimelineItem::GetSourceStartTime() const { return appeler("GetSourceStartTime").nombre().value_or(0.0); }
double TimelineItem::GetSourceEndTime() const { return appeler("GetSourceEndTime").nombre().value_or(0.0); }
std::string TimelineItem::GetUniqueId() const { return appeler("GetUniqueId").texte(); }
std::string TimelineItem::GetClipColor() const { return appeler("GetClipColor").texte(); }
bool TimelineItem::SetClipColor(const std::string& color) const { return appeler("SetClipColor", {color}).vrai(); }
// Returned as received, without conversion, so the caller has to test the type of the answer
// before using it.
Valeur TimelineItem::GetSpeed() const { return appeler("GetSpeed"); }
bool TimelineItem::SetSpeed(const Dict& settings) const { return appeler("SetSpeed", {settings}).vrai(); }
// Reads one property, by key on hosts that have the singular method and by picking it from the
// full dictionary elsewhere. The Valeur is not converted, because properties do not share one
// type.
Valeur TimelineItem::GetProperty(const std::string& key) const {
    return lire_cle(*this, "GetProperty", "GetProperties", key);
}
Dict TimelineItem::GetProperty() const {
    // No key asks lire_cle for the whole set: the singular method is called without arguments
    // first, then the plural one if it is absent. Both routes should give a dictionary, and
    // anything else becomes an empty one below.
    Valeur v = lire_cle(*this, "GetProperty", "GetProperties", std::nullopt);
    return v.est_dict() ? v.comme_dict() : Dict{};
}
// The value keeps its dynamic type on the way to the host, where Timeline::SetSetting sends text.
// The result is the host's own answer, from whichever form it offers.
bool TimelineItem::SetProperty(const std::string& key, const Valeur& value) const {
    return ecrire_cle(*this, "SetProperty", "SetProperties", key, value);
}
bool TimelineItem::SetCDL(const Dict& cdl) const { return appeler("SetCDL", {cdl}).vrai(); }
bool TimelineItem::AddFlag(const std::string& color) const { return appeler("AddFlag", {color}).vrai(); }
bool TimelineItem::ClearFlags(const std::string& color) const { return appeler("ClearFlags", {color}).vrai(); }
// textes takes the flags from a list or from the values of a dictionary, so either shape of answer
// gives the same kind of vector, empty when there is nothing to read.
std::vector<std::string> TimelineItem::GetFlagList() const { return textes(appeler("GetFlagList")); }
NodeGraph TimelineItem::GetNodeGraph() const { return objet_de<NodeGraph>(appeler("GetNodeGraph")); }

// --- NodeGraph -----------------------------------------------------------------------------

int NodeGraph::GetNumNodes() const { return static_cast<int>(entier(appeler("GetNumNodes"))); }
std::string NodeGraph::GetNodeLabel(int node) const { return appeler("GetNodeLabel", {node}).texte(); }
std::string NodeGraph::GetLUT(int node) const { return appeler("GetLUT", {node}).texte(); }
// The node number and path go to the host unchanged, and the bool is its answer. Resolve numbers
// nodes from 1, so valid values run from 1 to GetNumNodes().
bool NodeGraph::SetLUT(int node, const std::string& path) const { return appeler("SetLUT", {node, path}).vrai(); }
bool NodeGraph::ResetAllGrades() const { return appeler("ResetAllGrades").vrai(); }

}  // namespace vireline::ostravel::resolve
