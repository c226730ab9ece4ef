/*
 * Estimates the colour cast of a set of pixels and turns it into a CDL that cancels it. The cast
 * is a pair of red-green and blue-green differences, found as the peak of a histogram weighted
 * towards neutral, then refined by medians in shrinking circles. The caller passes the result
 * through corrigeable before giving it to correction, with the same Mode throughout, since the
 * units differ between log and video.
 */
#include "ostravel/couleur/dominante.h"

#include <algorithm>
#include <cmath>

#include "ostravel/fondation/statistiques.h"

namespace vireline::ostravel::couleur {

namespace {

double arrondi5(double v) {
    const double r = std::round(v * 1e5) / 1e5;
    return r == 0 ? 0.0 : r;  // never "-0.00000"
}

double luma(const Rgb& c) { return c[0] * LUMA[0] + c[1] * LUMA[1] + c[2] * LUMA[2]; }

struct Reglage {
    double y_min, sigma, largeur;
    std::array<double, 3> rayons;
};

Reglage reglage(Mode m) {
    if (m == Mode::log) return {0.28, 0.03, 0.003, {0.02, 0.012, 0.008}};
    return {0.25, 0.1, 0.015, {0.12, 0.07, 0.045}};
}

}  // namespace

bool Dominante::corrigeable(Mode m) const {
    return std::abs(dR) <= borne(m) && std::abs(dB) <= borne(m) && part >= part_min(m);
}

// Exact comparison works because correction rounds to five decimals: a cast too small to survive
// the rounding gives the identity.
bool Cdl::identite() const { return slope == Rgb{1, 1, 1} && offset == Rgb{0, 0, 0} && saturation == 1.0; }

// Slope, then offset, then saturation around the luma of the result. Nothing is clamped, so values
// can leave 0 to 1.
Rgb Cdl::appliquer(const Rgb& rgb) const {
    Rgb y{rgb[0] * slope[0] + offset[0], rgb[1] * slope[1] + offset[1], rgb[2] * slope[2] + offset[2]};
    if (saturation != 1.0) {
        const double l = luma(y);
        for (double& c : y) c = l + saturation * (c - l);
    }
    return y;
}

std::optional<Dominante> dominante(const std::vector<Rgb>& pixels, Mode mode) {
    const Reglage r = reglage(mode);
    std::vector<double> dr, db;
    dr.reserve(pixels.size());
    db.reserve(pixels.size());
    for (const auto& p : pixels) {
        const double y = luma(p);
        // Drops dark and bright pixels and those with a channel near clipping, where the channel
        // differences no longer show the cast. Written as a negation, the test rejects NaN too.
        if (!(y > r.y_min && y < 0.8 && std::max({p[0], p[1], p[2]}) < 0.92)) continue;
        Rgb x = p;
        // In video gamma a cast is a ratio between channels, so logarithms make it a difference;
        // log footage is compared as it is. The floor avoids the logarithm of zero.
        if (mode == Mode::video)
            for (double& c : x) c = std::log(std::max(c, 0.001));
        dr.push_back(x[0] - x[1]);
        db.push_back(x[2] - x[1]);
    }
    const std::size_t gardes = dr.size();
    if (gardes < 500) return std::nullopt;

    // 2-D histogram of (dR, dB) on edges from −4σ by the bin width while below 4σ + width.
    const int aretes = static_cast<int>(std::floor((8 * r.sigma + r.largeur) / r.largeur - 1e-9)) + 1;
    // 80 bins for log and 54 for video.
    const int n = aretes - 1;
    auto arete = [&](int i) { return -4 * r.sigma + i * r.largeur; };
    auto case_de = [&](double v) -> int {
        if (v < arete(0) || v > arete(n)) return -1;
        int i = static_cast<int>(std::floor((v - arete(0)) / r.largeur));
        i = std::clamp(i, 0, n - 1);
        if (v < arete(i)) --i;  // rounding at an edge
        else if (i + 1 < n && v >= arete(i + 1)) ++i;
        return i;
    };
    std::vector<double> h(static_cast<std::size_t>(n) * n, 0.0);
    for (std::size_t k = 0; k < gardes; ++k) {
        const int i = case_de(dr[k]), j = case_de(db[k]);
        if (i >= 0 && j >= 0) h[static_cast<std::size_t>(i) * n + j] += 1;
    }
    // Indices wrap around, so a border bin takes its missing neighbour from the opposite side.
    auto at = [&](int i, int j) { return h[static_cast<std::size_t>((i + n) % n) * n + (j + n) % n]; };
    double meilleur = -1;
    double eR = 0, eB = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double lisse = at(i, j) + at(i - 1, j) + at(i + 1, j) + at(i, j - 1) + at(i, j + 1);
            const double cR = (arete(i) + arete(i + 1)) / 2, cB = (arete(j) + arete(j + 1)) / 2;
            // Favours casts near neutral over a large coloured surface: a bin at 2σ from neutral
            // keeps about 14 % of its count.
            const double poids = lisse * std::exp(-(cR * cR + cB * cB) / (2 * r.sigma * r.sigma));
            if (poids > meilleur) {
                meilleur = poids;
                eR = cR;
                eB = cB;
            }
        }

    const std::size_t minimum =
        std::max<std::size_t>(300, static_cast<std::size_t>(0.01 * static_cast<double>(gardes)));
    std::size_t choisis = 0;
    for (double rayon : r.rayons) {
        std::vector<double> sr, sb;
        for (std::size_t k = 0; k < gardes; ++k)
            if (std::hypot(dr[k] - eR, db[k] - eB) < rayon) {
                sr.push_back(dr[k]);
                sb.push_back(db[k]);
            }
        // Each circle must hold 300 pixels, or 1 % of those kept if that is more: 500 for 50,000.
        if (sr.size() < minimum) return std::nullopt;
        choisis = sr.size();
        eR = fondation::mediane(std::move(sr));
        eB = fondation::mediane(std::move(sb));
    }
    return Dominante{eR, eB, static_cast<double>(choisis) / static_cast<double>(gardes)};
}

Cdl correction(double dR, double dB, Mode mode) {
    Cdl cdl;
    if (mode == Mode::log) {
        Rgb o{-dR, 0.0, -dB};
        // Taking the luma of the offsets out of all three channels corrects the hue without
        // shifting brightness.
        const double l = luma(o);
        for (int c = 0; c < 3; ++c) cdl.offset[c] = arrondi5(o[c] - l);
    } else {
        // A dR of 0.1 means red is about 1.105 times green, so red is scaled by 0.905 before the
        // division by luma, which keeps brightness level.
        Rgb k{std::exp(-dR), 1.0, std::exp(-dB)};
        const double l = luma(k);
        for (int c = 0; c < 3; ++c) cdl.slope[c] = arrondi5(k[c] / l);
    }
    return cdl;
}

}  // namespace vireline::ostravel::couleur
