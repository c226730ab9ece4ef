#pragma once
// Sentence markers: on each timeline item of a transcribed clip, a marker where each of its
// sentences starts, when that start falls inside the part of the rush the item uses.

#include <string>
#include <vector>

#include "ostravel/parole/document.h"
#include "ostravel/resolve/api.h"

namespace vireline::ostravel::parole {

inline constexpr const char* COULEUR_MARQUEUR = "Lavender";
inline constexpr std::size_t LONGUEUR_NOM_MARQUEUR = 60;  // characters of the sentence in the name

// Items are matched to clips by file path (composed Unicode form on both sides). An item's
// part of its rush comes from the source-time helper, so it is counted from the file's first
// frame whatever its start timecode. A sentence starting at a (entry ≤ a < entry + length)
// gets a marker at the item's place plus (a − entry) seconds of the timeline, the whole
// sentence as note, its first 60 characters as name, one frame long. Gives the number of
// markers Resolve accepted (it refuses a second one on the same frame).
int marquer(const resolve::Timeline& timeline, const std::vector<resolve::TimelineItem>& items,
            const std::vector<ClipTranscrit>& transcriptions, double fps);

}  // namespace vireline::ostravel::parole
