#include "ostravel/fondation/statistiques.h"

#include <algorithm>
#include <cmath>

namespace vireline::ostravel::fondation {

namespace {

template <class T>
double centile_de(std::vector<T>& valeurs, double q) {
    if (valeurs.empty()) return 0.0;
    const double rang = std::clamp(q, 0.0, 100.0) / 100.0 * static_cast<double>(valeurs.size() - 1);
    const auto bas = static_cast<std::size_t>(std::floor(rang));
    // The lower rank in place, then the smallest of what lies above it: no full sort.
    std::nth_element(valeurs.begin(), valeurs.begin() + static_cast<std::ptrdiff_t>(bas), valeurs.end());
    const double v_bas = valeurs[bas];
    if (bas + 1 >= valeurs.size()) return v_bas;
    const double v_haut = *std::min_element(valeurs.begin() + static_cast<std::ptrdiff_t>(bas) + 1, valeurs.end());
    return v_bas + (v_haut - v_bas) * (rang - static_cast<double>(bas));
}

}  // namespace

double centile(std::vector<double> valeurs, double q) { return centile_de(valeurs, q); }
double centile(std::vector<float> valeurs, double q) { return centile_de(valeurs, q); }

double mediane(std::vector<double> valeurs) {
    if (valeurs.empty()) return 0.0;
    const std::size_t milieu = valeurs.size() / 2;
    std::nth_element(valeurs.begin(), valeurs.begin() + static_cast<std::ptrdiff_t>(milieu), valeurs.end());
    const double haut = valeurs[milieu];
    if (valeurs.size() % 2 == 1) return haut;
    // The largest of the lower half is the other middle value: no full sort.
    return (*std::max_element(valeurs.begin(), valeurs.begin() + static_cast<std::ptrdiff_t>(milieu)) + haut) / 2.0;
}

double arrondi_demi_pair(double x) {
    double entier = std::floor(x);
    const double reste = x - entier;
    if (reste > 0.5 || (reste == 0.5 && std::fmod(entier, 2.0) != 0.0)) entier += 1.0;
    return entier;
}

}  // namespace vireline::ostravel::fondation
