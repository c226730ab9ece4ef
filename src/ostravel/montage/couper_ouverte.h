#pragma once
// Trimming the timeline open in Resolve: its shots measured and cut like an assembly's, into a
// NEW timeline beside it, in the same order and colours, with the removed pieces in
// "… — chutes". The open timeline is never changed.

#include <nlohmann/json.hpp>

#include "ostravel/montage/segments.h"
#include "ostravel/resolve/api.h"

namespace vireline::ostravel::montage {

// Gives {timeline (the new one), origine (the open one, untouched), plans (items of its track
// 1), morceaux (records placed), rognes, ecartes, sols, chutes, timeline_chutes, marqueurs,
// manquants}. Raises resolve::ResolveConnectionError or MontageImpossible with the reason.
nlohmann::json couper_timeline_ouverte(const resolve::Resolve& resolve, const Progression& progression,
                                       const Mesureur& mesureur = {});
nlohmann::json couper_timeline_ouverte(const Progression& progression);

}  // namespace vireline::ostravel::montage
