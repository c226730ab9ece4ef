#pragma once
// The moov of the general repair: every track of the healthy file that received samples, with
// its own sample sizes, chunks, durations and key frames. The healthy file's descriptions are
// kept as they are; per-sample tables the walk cannot know (dependencies, sample groups,
// composition offsets) are removed; edit lists are carried where they still apply
// (liste_montage.h).

#include <string>
#include <string_view>
#include <vector>

#include "ostravel/reparation/mp4atomes.h"
#include "ostravel/reparation/parcours.h"

namespace vireline::ostravel::reparation {

// `saines`: the healthy file's ftyp and moov; `tables`: its tracks; `parcours`: what the walk
// found. Tracks without samples are left out. What could not be carried is said in `notes`
// (French) when given. Raises AtomesInvalides.
IndexReconstruit index_complet(std::string_view saines, const std::vector<TablesPiste>& tables,
                               const Parcours& parcours, std::vector<std::string>* notes = nullptr);

}  // namespace vireline::ostravel::reparation
