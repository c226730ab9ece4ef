#pragma once
// Writing a result file beside the user's rushes: whole or not at all, never over anything.

#include <filesystem>
#include <string>

namespace vireline::ostravel::premiere {

// Writes `contenu` into `dossier` (created when missing) as "{nom}{extension}", or when a
// file of that name is already there "{nom} (2){extension}", then (3) and so on (`extension`
// has one dot: ".xml"). The foundation's atomic write: a hidden temporary file flushed to disk,
// then renamed into place without ever replacing anything, so a crash leaves either nothing or
// the whole file. Gives the path written; raises std::runtime_error (French) on failure,
// leaving nothing behind.
std::filesystem::path ecrire_sans_ecraser(const std::string& contenu, const std::filesystem::path& dossier,
                                          const std::string& nom, const std::string& extension);

}  // namespace vireline::ostravel::premiere
