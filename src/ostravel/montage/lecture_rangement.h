#pragma once
// Reading a folder arranged by the sorter back as ordered sections, one per folder holding
// clips. Reads only: nothing on disk is moved, renamed or written.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ostravel/montage/section.h"

namespace vireline::ostravel::montage {

// The sections of `racine` in the order of the day, speeches last. Folders and clips come in
// natural order ("Jour 9" before "Jour 10"). Left out: hidden entries, symbolic links, the
// sorter's own folders ("Non analyses", "Photos"), camera proxies ("Proxy", "…_PRXY…").
// Raises MontageImpossible when the root is no folder or holds no clip.
std::vector<Section> lire_rangement(const std::filesystem::path& racine);

// The clips directly in `dossier` (regular files with a clip extension, not hidden), in
// natural order of their names.
std::vector<std::filesystem::path> clips_du_dossier(const std::filesystem::path& dossier);

// True when a component of the relative path is "Proxy" or contains "_PRXY".
bool est_chemin_proxy(const std::filesystem::path& relatif);

// Every clip in the proxy folders under `racine`, grouped by file name without extension in
// upper case.
std::map<std::string, std::vector<std::filesystem::path>> proxys_du_rangement(const std::filesystem::path& racine);

}  // namespace vireline::ostravel::montage
