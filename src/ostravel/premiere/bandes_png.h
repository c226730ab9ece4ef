#pragma once
// The black bars laid over the whole sequence on video track 5: a transparent picture with an
// opaque black band at its top and bottom.

#include <filesystem>

namespace vireline::ostravel::premiere {

// Height of each band: 240 lines above 1200 lines of picture, else 120.
int hauteur_bande(int hauteur);

// Writes the bars picture (RGBA 8 bits, no interlace, zlib level 9) to `chemin`, replacing it:
// it is ours and always the same for one size. Gives `chemin`; raises std::runtime_error.
std::filesystem::path png_bandes(const std::filesystem::path& chemin, int largeur, int hauteur);

}  // namespace vireline::ostravel::premiere
