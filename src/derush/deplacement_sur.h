#pragma once
// Moving one file without ever overwriting anything, and without ever losing it: on the same
// volume an atomic rename that refuses an existing destination; across volumes a copy to a
// temporary name in the destination folder, flushed, renamed into place, and only then the
// source removed. A failure at any point leaves the file whole in at least one place.

#include <filesystem>

namespace vireline::derush {

enum class ResultatDeplacement { Deplace, DestinationOccupee };

// Raises std::runtime_error (French) when the move fails; the source is then untouched.
ResultatDeplacement deplacer_sans_ecraser(const std::filesystem::path& source,
                                          const std::filesystem::path& destination);

// True when something (a file, a folder, a dangling link) stands at `p`.
bool quelque_chose_existe(const std::filesystem::path& p);

}  // namespace vireline::derush
