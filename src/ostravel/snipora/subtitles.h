#pragma once
// The subtitles of one clip moved onto the cut timeline.

#include <vector>

#include "ostravel/parole/phrases.h"
#include "ostravel/snipora/spans.h"
#include "ostravel/sous_titres/sous_titre.h"

namespace vireline::ostravel::snipora {

// The sentences of a clip (seconds of the clip) as subtitles on the new timeline: a word whose
// middle lies in a removed filler is left out of the text (the viewer no longer hears it),
// each sentence is cut into subtitles, and each subtitle is clipped to the kept pieces
// `kept` (ordered, seconds of the clip) and moved to where that piece now plays, the first
// piece at `position_s`.
std::vector<sous_titres::SousTitre> subtitles_on_cut(const std::vector<parole::Phrase>& phrases,
                                                     const std::vector<Span>& fillers, const std::vector<Span>& kept,
                                                     double position_s);

}  // namespace vireline::ostravel::snipora
