#pragma once
// The printed summary of an analysis: counts and minutes per category, thresholds, the spread
// of the scores and the ten best clips.

#include <iosfwd>
#include <vector>

#include "derush/ligne.h"

namespace vireline::derush {

void summarize(const std::vector<LigneAnalyse>& rows, std::ostream& out);

}  // namespace vireline::derush
