#pragma once
// Moving every clip into a sub-folder of its own folder named after its quality category.

#include <filesystem>
#include <iosfwd>
#include <vector>

#include "derush/ligne.h"

namespace vireline::derush {

// Moves the clips (never overwriting, never renaming) and writes root/UNDO_NAME as it goes.
// Returns the undo file's path.
std::filesystem::path move_files(const std::filesystem::path& root, const std::vector<LigneAnalyse>& rows,
                                 std::ostream& out);

}  // namespace vireline::derush
