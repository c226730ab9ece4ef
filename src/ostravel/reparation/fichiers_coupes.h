#pragma once
// Which files of a folder are interrupted recordings, which healthy file of the same camera
// describes them, and where their repaired version goes.

#include <filesystem>
#include <optional>
#include <vector>

namespace vireline::ostravel::reparation {

// Extensions (lower case) of interrupted recordings: ".mdt", ".mvd".
bool extension_coupee(const std::filesystem::path& chemin);

// "{stem}_repare.mov" beside the damaged file.
std::filesystem::path sortie_par_defaut(const std::filesystem::path& abime);

// Interrupted recordings under `racine` (any depth) not yet repaired, in path order: ".mdt" and
// ".mvd" files, and ".mov" / ".mp4" files holding media data but no index (phones, action
// cameras).
std::vector<std::filesystem::path> a_reparer(const std::filesystem::path& racine);

// The healthy file of the same camera to copy from: the damaged file's own folder first, then
// the whole chosen folder; never a rebuilt file, a proxy nor the damaged file itself. MOV files,
// and MP4 files when the damaged one is an MP4 (action cameras, phones).
std::optional<std::filesystem::path> reference_pour(const std::filesystem::path& abime,
                                                    const std::filesystem::path& racine);

}  // namespace vireline::ostravel::reparation
