#pragma once
// RGB colour spaces by their primaries, and the 3×3 matrices between them (SMPTE RP 177
// normalised primary matrices, von Kries adaptation between white points).

#include <array>

namespace vireline::outils::luts {

using Mat3 = std::array<std::array<double, 3>, 3>;
using Vec3 = std::array<double, 3>;

struct Primaires {
    double rx, ry, gx, gy, bx, by;  // CIE 1931 xy of the red, green and blue primaries
    double wx, wy;                  // white point
};

// Cone response matrices of the adaptations: CAT02 (CIECAM02), which the camera makers'
// ACES input transforms use, and Bradford, which the ACES output transforms use.
enum class Adaptation { cat02, bradford };

Mat3 produit(const Mat3& a, const Mat3& b);
Vec3 appliquer(const Mat3& m, const Vec3& v);
Mat3 inverse(const Mat3& m);

// RGB → XYZ of a space (SMPTE RP 177-1993).
Mat3 rgb_vers_xyz(const Primaires& p);
// XYZ under white `de` → XYZ under white `vers` (von Kries in the chosen cone space).
Mat3 adaptation(double de_x, double de_y, double vers_x, double vers_y, Adaptation cat);
// RGB of `de` → RGB of `vers`, adapting the white when they differ.
Mat3 rgb_vers_rgb(const Primaires& de, const Primaires& vers, Adaptation cat);
// A saturation matrix keeping the luminance weights `poids` (ACES' calc_sat_adjust_matrix).
Mat3 saturation(double facteur, const Vec3& poids);

// Spaces used here. ACES primaries from SMPTE ST 2065-1:2012 (AP0) and Academy S-2014-004
// (AP1); Rec.709 from ITU-R BT.709-6; Rec.2020 from ITU-R BT.2020-2.
inline constexpr Primaires ACES_AP0{0.7347, 0.2653, 0.0, 1.0, 0.0001, -0.0770, 0.32168, 0.33767};
inline constexpr Primaires ACES_AP1{0.713, 0.293, 0.165, 0.830, 0.128, 0.044, 0.32168, 0.33767};
inline constexpr Primaires REC709{0.640, 0.330, 0.300, 0.600, 0.150, 0.060, 0.3127, 0.3290};
inline constexpr Primaires REC2020{0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};

}  // namespace vireline::outils::luts
