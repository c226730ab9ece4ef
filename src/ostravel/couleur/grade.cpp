/*
 * Searches for the exposure and contrast that bring a shot's luma statistics closest to a target.
 * For each pair on a grid, regler builds a CDL with cdl_de, renders the sample with rendu,
 * measures it with stats and keeps the cheapest result. Each candidate renders the full sample
 * again, so the running time grows with its size, which echantillon limits.
 */
#include "ostravel/couleur/grade.h"
#include "ostravel/fondation/statistiques.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace vireline::ostravel::couleur {

namespace {

double luma(const Rgb& c) { return c[0] * LUMA[0] + c[1] * LUMA[1] + c[2] * LUMA[2]; }

// A factor of 1e5 keeps five decimals. The last test turns a negative zero into a plain one.
double arrondi(double v, double facteur) {
    const double r = std::round(v * facteur) / facteur;
    return r == 0 ? 0.0 : r;
}

}  // namespace

Stats stats(const std::vector<Rgb>& pixels) {
    std::vector<double> y;
    y.reserve(pixels.size());
    std::size_t brules = 0;
    for (const auto& p : pixels) {
        const double l = std::clamp(luma(p), 0.0, 1.0);
        y.push_back(l);
        if (l > 0.985) ++brules;
    }
    // No pixels gives all-zero statistics and avoids dividing by zero below.
    if (y.empty()) return {};
    return {fondation::centile(y, 50), fondation::centile(y, 2), fondation::centile(y, 98),
            static_cast<double>(brules) / y.size()};
}

double chroma(const std::vector<Rgb>& pixels) {
    std::vector<double> c;
    // Taken by value, so the clamping leaves the caller's pixels alone.
    for (auto p : pixels) {
        for (double& v : p) v = std::clamp(v, 0.0, 1.0);
        const double l = luma(p);
        if (l > 0.2 && l < 0.8) c.push_back(std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}));
    }
    if (c.empty()) return 0;
    return fondation::centile(std::move(c), 50);
}

std::vector<Rgb> rendu(const std::vector<Rgb>& pixels, const LutCube* lut, const Cdl& cdl) {
    std::vector<Rgb> out;
    out.reserve(pixels.size());
    for (const auto& p : pixels) {
        Rgb y = cdl.appliquer(p);
        if (lut) y = lut->appliquer(y);
        else
            for (double& v : y) v = std::clamp(v, 0.0, 1.0);
        out.push_back(y);
    }
    return out;
}

// Contrast turns around a pivot: in log with a neutral balance and e = 0, the value 0.421 stays
// put whatever k is. wb contributes only its offsets in log and only its slopes in video; its
// saturation is not carried over.
Cdl cdl_de(bool log, const Cdl& wb, double e, double k) {
    Cdl c;
    for (int i = 0; i < 3; ++i) {
        if (log) {
            c.slope[i] = arrondi(k, 1e5);
            // The slope is applied before the offset, so the balance offset is scaled by k too.
            // With k = 1.1, e = 0.03 and no balance: -0.0421 + 0.03 = -0.0121.
            c.offset[i] = arrondi(k * wb.offset[i] + P_LOG * (1 - k) + e, 1e5);
        } else {
            c.slope[i] = arrondi(k * e * wb.slope[i], 1e5);
            c.offset[i] = arrondi(P_VID * (1 - k), 1e5);
        }
    }
    return c;
}

Reglage regler(const std::vector<Rgb>& ech, const LutCube* lut, bool log, const Cdl& wb, bool drone, const Stats& avant,
               double cible_mediane, double cible_etendue) {
    // Log offsets run from -0.09 to 0.135, video gains from 0.78 to 1.30. The 1e-9 margins in the
    // drone filter keep the neutral step (0 or 1) despite rounding.
    std::vector<double> expositions;
    if (log)
        for (int i = 0; i < 31; ++i) expositions.push_back(-0.09 + 0.0075 * i);
    else
        for (int i = 0; i < 27; ++i) expositions.push_back(0.78 + 0.02 * i);
    double cible = cible_mediane;
    if (drone) {
        // Bright because of the ground, not over-exposed: never darkened.
        expositions.erase(std::remove_if(expositions.begin(), expositions.end(),
                                         [&](double e) { return log ? e < -1e-9 : e < 1.0 - 1e-9; }),
                          expositions.end());
        // A drone shot already brighter than the target keeps its own median up to 0.6: with a
        // target of 0.45, 0.52 stays 0.52 and 0.7 becomes 0.6. The clamp needs cible_mediane to be
        // at most 0.6.
        cible = std::clamp(avant.mediane, cible_mediane, 0.6);
    }
    Reglage meilleur;
    double cout_min = std::numeric_limits<double>::infinity();
    for (double e : expositions)
        for (int j = 0; j < 17; ++j) {
            const double k = 0.85 + 0.025 * j;
            const Cdl cdl = cdl_de(log, wb, e, k);
            const Stats s = stats(rendu(ech, lut, cdl));
            const double etendue = s.p98 - s.p2;
            // A median off by 0.05 costs 0.01, while one more percent of burnt pixels, beyond the
            // larger of 1 % and the initial share, costs 0.03. The last term is slight and draws k
            // towards 1.
            const double cout = 4 * (s.mediane - cible) * (s.mediane - cible) +
                                (etendue - cible_etendue) * (etendue - cible_etendue) +
                                3 * std::max(0.0, s.brule - std::max(avant.brule, 0.01)) +
                                2 * std::pow(std::max(0.0, 0.02 - s.p2), 2) + 0.02 * (k - 1) * (k - 1);
            // Strict comparison: on a tie the lower exposure wins, then the lower contrast.
            if (cout < cout_min) {
                cout_min = cout;
                meilleur = {cdl, s, e, k};
            }
        }
    return meilleur;
}

// A partial shuffle: each step draws from the positions not yet fixed, so no pixel is taken twice.
// A small enough input comes back whole, in its original order.
std::vector<Rgb> echantillon(const std::vector<Rgb>& pixels, std::size_t taille) {
    if (pixels.size() <= taille) return pixels;
    std::vector<std::size_t> idx(pixels.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::mt19937 alea(0);
    for (std::size_t i = 0; i < taille; ++i) {
        std::uniform_int_distribution<std::size_t> d(i, idx.size() - 1);
        std::swap(idx[i], idx[d(alea)]);
    }
    std::vector<Rgb> out;
    out.reserve(taille);
    for (std::size_t i = 0; i < taille; ++i) out.push_back(pixels[idx[i]]);
    return out;
}

}  // namespace vireline::ostravel::couleur
