#pragma once
// LUT files in the ".cube" format (Adobe's Cube LUT format, version 1.0, with the
// LUT_1D_INPUT_RANGE / LUT_3D_INPUT_RANGE lines that Resolve writes): reading, writing and
// applying one. Shared by the conversion LUTs, the coherent grade's simulation of Resolve's
// node and the colour layers.

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vireline::ostravel::couleur {

// A file that is not a valid .cube: the message (French) says where and why.
class ErreurLut : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Rgb = std::array<double, 3>;

struct LutCube {
    std::string titre;                      // TITLE, without its quotes
    std::vector<std::string> commentaires;  // "#" lines before the data, without the "# "
    int dimension = 3;                      // 1 (LUT_1D_SIZE) or 3 (LUT_3D_SIZE)
    int taille = 0;                         // points per axis
    Rgb domaine_min{0, 0, 0};
    Rgb domaine_max{1, 1, 1};
    // 3D: taille³ entries, red varying fastest, then green, then blue. 1D: taille entries.
    std::vector<std::array<float, 3>> valeurs;

    // The colour through the LUT: clipped to the domain, then trilinear (3D) or linear per
    // channel (1D) interpolation.
    Rgb appliquer(const Rgb& rgb) const;
    // Entry (r, g, b) of a 3D LUT.
    const std::array<float, 3>& entree(int r, int g, int b) const;
};

// Reads a .cube text. `nom` names the file in messages.
LutCube lire_cube_texte(std::string_view texte, const std::string& nom = "LUT");
// Reads a .cube file; raises ErreurLut (unreadable, truncated, malformed).
LutCube lire_cube(const std::filesystem::path& fichier);

// The file's text: TITLE, comments, size, domain (written only when not 0..1), then the
// entries with six decimals, always with a dot. Equal LUTs give equal bytes.
std::string texte_cube(const LutCube& lut);
// Writes the file atomically (never a half-written LUT for Resolve to read).
void ecrire_cube(const LutCube& lut, const std::filesystem::path& fichier);

}  // namespace vireline::ostravel::couleur
