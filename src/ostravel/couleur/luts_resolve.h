#pragma once
// The application's LUTs in Resolve: copied into the master LUT folder (the only one SetLUT
// finds them in) and set on a node by their path relative to it, checked with GetLUT.

#include <filesystem>
#include <optional>
#include <string>

#include "ostravel/couleur/profils.h"
#include "ostravel/resolve/api.h"

namespace vireline::ostravel::couleur {

// Copies every ".cube" of `luts` into "{maitre}/Vireline" when missing there or different in
// content (a size check would miss an edited file of the same size), each copy written whole
// or not at all; then RefreshLUTList. Raises std::runtime_error (French) when the folder
// cannot be written (rights) or a LUT of ours is damaged: nothing is set with a broken LUT.
// Returns the number of files copied.
int installer_luts(const resolve::Project& projet, const std::filesystem::path& luts,
                   const std::filesystem::path& maitre);

// Sets `relatif` ("Vireline/Vireline vlog.cube") on node `noeud`; when Resolve refuses the
// relative path, the full path inside the master folder. True only when GetLUT then answers
// that LUT.
bool poser_lut(const resolve::NodeGraph& graphe, int noeud, const std::string& relatif,
               const std::filesystem::path& maitre);

// Why the LUT of a make whose conversion Resolve supplies itself (Leica, OM System, Samsung)
// cannot be set: its file is not in the master folder (an older Resolve, a trimmed install).
// A French sentence naming the folder and the file; nothing for a file that is there or for
// one of the application's own LUTs (installed by `installer_luts`).
std::optional<std::string> lut_resolve_absente(const ProfilCamera& camera, const std::filesystem::path& maitre);

}  // namespace vireline::ostravel::couleur
