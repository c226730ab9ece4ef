#pragma once
// The coherent grade's arithmetic: rendering a sample of pixels through node 1 as Resolve
// does (CDL, then the conversion LUT for a log shot), its statistics, and the search of the
// exposure and contrast that bring a shot to the common target.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/couleur/dominante.h"
#include "ostravel/couleur/lut_cube.h"

namespace vireline::ostravel::couleur {

inline constexpr double P_LOG = 0.421;
inline constexpr double P_VID = 0.435;
inline constexpr double CIBLE_MED = 0.45;
inline constexpr Rgb CHAUD_OFFSET{0.014, 0.004, -0.016};
inline constexpr double CHAUD_SATURATION = 1.12;

struct Stats {
    double mediane = 0, p2 = 0, p98 = 0, brule = 0;  // of luma clipped to 0..1
};

Stats stats(const std::vector<Rgb>& pixels);
// Median of (largest − smallest channel) over the pixels whose luma is strictly between 0.2
// and 0.8; 0 when there are none.
double chroma(const std::vector<Rgb>& pixels);
// Node 1 as Resolve applies it: CDL (with saturation), then the LUT (log) or a clip (video).
std::vector<Rgb> rendu(const std::vector<Rgb>& pixels, const LutCube* lut, const Cdl& cdl);
// The CDL of white balance `wb`, exposure `e` (log offset, video gain) and contrast `k`.
Cdl cdl_de(bool log, const Cdl& wb, double e, double k);

struct Reglage {
    Cdl cdl;
    Stats apres;
    double e = 0, k = 1;
};
// The grid search: the first candidate of lowest cost. A drone is never darkened.
Reglage regler(const std::vector<Rgb>& echantillon, const LutCube* lut, bool log, const Cdl& wb, bool drone,
               const Stats& avant, double cible_mediane, double cible_etendue);

// min(6000, n) pixels drawn without repetition by a generator seeded 0 (the same every run).
std::vector<Rgb> echantillon(const std::vector<Rgb>& pixels, std::size_t taille = 6000);

}  // namespace vireline::ostravel::couleur
