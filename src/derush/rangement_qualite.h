#pragma once
// Moving every clip into a sub-folder of its own folder named after its quality category.

#include <filesystem>
#include <iosfwd>
#include <vector>

#include "derush/ligne.h"

namespace vireline::derush {

// Moves the clips (never overwriting, never renaming), each recorded in root/UNDO_NAME after
// the records of earlier sorts. A category folder that is a link or a file stops the move
// before anything has moved (raises); a clip that cannot be moved is reported and the others go
// on. The caller holds the folder's lock. Returns the undo file's path.
std::filesystem::path move_files(const std::filesystem::path& root, const std::vector<LigneAnalyse>& rows,
                                 std::ostream& out);

}  // namespace vireline::derush
