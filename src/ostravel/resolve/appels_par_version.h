#pragma once
// Which scripting call each Resolve build offers, after Blackmagic's own README of each
// release: a call exists from the build whose README first lists it (its floor) and, for the
// few that went away, until the build whose README drops it. The table holds the calls the
// system makes; the simulator offers exactly these, and the Resolve check reads it for the
// objects it cannot reach on a running Resolve.

#include <string>
#include <vector>

namespace vireline::ostravel::resolve {

// A build as numbers, most significant first: {21, 0, 4, 5}.
using NumeroVersion = std::vector<int>;

// "21.0.4.5", "18.5.1b6", "19.1" -> their numbers (at most four); empty when the text does not
// begin with a number.
NumeroVersion version_en_nombres(const std::string& texte);
// "18.5.1": trailing zeros after the second number left out.
std::string texte_version(const NumeroVersion& version);
// Whether `version` is `plancher` or later (missing numbers count as 0).
bool version_atteinte(const NumeroVersion& version, const NumeroVersion& plancher);

// The oldest build the tools work on: below 18.5 AppendToTimeline takes no trackIndex or
// recordFrame and a timeline has no AddTrack, SetTrackLock or DeleteClips, so no tool can put
// a shot on a chosen track at a chosen frame, nor undo what it placed.
extern const NumeroVersion VERSION_MINIMALE;

struct AppelDocumente {
    const char* objet;     // "Timeline", "TimelineItem", "Graph", ...
    const char* methode;   // "AddTrack"
    NumeroVersion depuis;  // first build offering it; empty: every build
    NumeroVersion jusqua;  // first build no longer offering it; empty: still offered
};

const std::vector<AppelDocumente>& appels_documentes();
// Whether `objet.methode` is in the table and offered by `version`.
bool appel_documente(const NumeroVersion& version, const std::string& objet, const std::string& methode);
// The calls of `objet` offered by `version`, in the table's order.
std::vector<std::string> appels_de(const NumeroVersion& version, const std::string& objet);

}  // namespace vireline::ostravel::resolve
