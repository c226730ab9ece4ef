#pragma once
// One sorter at a time on a sorted folder: the moves and the undo hold the folder's lock, so two
// runs never interleave their moves or their undo records.

#include <filesystem>

#include "ostravel/fondation/verrou_dossier.h"

namespace vireline::derush {

// The folder's lock. Raises std::runtime_error (French) when another sort or undo holds it.
ostravel::fondation::VerrouDossier reserver_rangement(const std::filesystem::path& root);

}  // namespace vireline::derush
