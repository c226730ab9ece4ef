#pragma once
// The look of the colour layers at a chosen strength. Resolve's API cannot set a node's key
// gain, so the dose is baked into a LUT: identity × (1 − d) + look × d, which is what a LUT
// node at d % gain shows.

#include <filesystem>
#include <string>

namespace vireline::ostravel::couleur {

// The look, relative to Resolve's master LUT folder.
inline constexpr const char* LUT_LOOK = "Panasonic/Adagio 01.cube";
inline constexpr int DOSAGE_LUT = 30;  // %, the default strength of the look

// A dose brought into 1..100 %: below 1 the layer would carry nothing but the conversion,
// above 100 the blend would extrapolate past the look.
int dosage_borne(int dosage);

// The cube text blended with the identity at `dosage` % (1..100). Entries are written with
// six decimals, every other line is kept as it is. The identity follows the LUT's input range
// (LUT_3D_INPUT_RANGE or DOMAIN_MIN / DOMAIN_MAX). Raises std::runtime_error "LUT 3D illisible"
// when the size is missing or the entries are not size³.
std::string melanger(const std::string& cube, int dosage);

// The dosed look for `dosage`, relative to `dossier_lut` (Resolve's master LUT folder): the
// look itself at 100 %, else "Vireline/Adagio 01 {dose}%.cube", written there (whole or not
// at all) from the look when missing and reused afterwards. Raises std::runtime_error naming
// the folder and the file when the look is not in Resolve's LUT folder.
std::string lut_dose(int dosage, const std::filesystem::path& dossier_lut);

}  // namespace vireline::ostravel::couleur
