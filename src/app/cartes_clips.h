#pragma once
// The clip board of the result: one card per analysed clip, as the page draws it (name, path,
// bin, score, the three measures, why it was set aside, sequence / camera / B-roll, and the
// poster frame the analysis kept, as a data URL).

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "derush/ligne.h"

namespace vireline::app {

// Why the clip is not among the usable ones, in the editor's words: the analysis' own reason
// when the row carries one ("raison"), the failure of an unreadable clip, otherwise the weak
// measures of a rejected one. Empty for a usable clip.
std::string raison_du_clip(const derush::LigneAnalyse& row);

// The cards of `rows`, in their order.
nlohmann::json cartes_clips(const std::vector<derush::LigneAnalyse>& rows);

}  // namespace vireline::app
