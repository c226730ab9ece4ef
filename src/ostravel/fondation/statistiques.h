#pragma once
// Small statistics several modules share: one definition, so they cannot drift apart.

#include <vector>

namespace vireline::ostravel::fondation {

// The value at `q` percent (0..100) of `valeurs`, in any order, interpolated linearly between
// the two nearest ranks (the common "linear" definition); 0 when there is no value.
double centile(std::vector<double> valeurs, double q);
double centile(std::vector<float> valeurs, double q);

// The middle value of `valeurs`, in any order; the mean of the two middle values for an even
// count; 0 when there is no value.
double mediane(std::vector<double> valeurs);

// `x` to the nearest whole number, a half to the even neighbour (2.5 → 2, 3.5 → 4), whatever
// rounding mode the process runs in.
double arrondi_demi_pair(double x);

}  // namespace vireline::ostravel::fondation
