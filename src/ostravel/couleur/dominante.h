#pragma once
// The colour cast of a shot, measured on its neutral pixels, and the CDL that removes it
// without changing luma. A grey stays R = G = B in any RGB space of the same white, in log as
// in video, so the cast is measured on the rush's own pixels.

#include <array>
#include <optional>
#include <vector>

#include "ostravel/couleur/lut_cube.h"

namespace vireline::ostravel::couleur {

enum class Mode { log, video };

inline constexpr Rgb LUMA{0.2126, 0.7152, 0.0722};  // Rec.709 luma weights

// Largest cast corrected (also the width σ of the search window), and the smallest share of
// neutral pixels for a correction.
inline double borne(Mode m) { return m == Mode::log ? 0.03 : 0.1; }
inline double part_min(Mode m) { return m == Mode::log ? 0.03 : 0.1; }

struct Dominante {
    double dR = 0;    // red minus green of the neutrals (log: code values; video: log ratio)
    double dB = 0;    // blue minus green
    double part = 0;  // share of the kept pixels that are neutral
    // Within the bounds: small enough a cast, enough neutrals.
    bool corrigeable(Mode m) const;
};

// ASC CDL of one node: out = in × Slope + Offset (Power 1), then Saturation.
struct Cdl {
    Rgb slope{1, 1, 1};
    Rgb offset{0, 0, 0};
    double saturation = 1.0;
    bool identite() const;
    Rgb appliquer(const Rgb& rgb) const;
};

// Nothing when fewer than 500 pixels are bright enough and unclipped, or when the neutral
// cluster is too thin.
std::optional<Dominante> dominante(const std::vector<Rgb>& pixels, Mode mode);
// The CDL bringing the neutrals to R = G = B at the same luma (values rounded to 5 decimals).
Cdl correction(double dR, double dB, Mode mode);

}  // namespace vireline::ostravel::couleur
