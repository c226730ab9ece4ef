/*
 * Builds the 3x3 matrices that carry linear RGB from one gamut to another, plus a saturation
 * matrix. Chromaticities become an RGB to XYZ matrix, a white adaptation is added when the two
 * whites differ, and the inverse of the target's matrix closes the chain. Matrices are stored by
 * rows and act on column vectors, so in a product the right-hand one applies first.
 */
#include "primaires.h"

#include <stdexcept>

namespace vireline::outils::luts {

namespace {

constexpr Mat3 CAT02{{{0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.0030, 0.0136, 0.9834}}};
constexpr Mat3 BRADFORD{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};

Vec3 xyz_blanc(double x, double y) { return {x / y, 1.0, (1.0 - x - y) / y}; }

}  // namespace

Mat3 produit(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

Vec3 appliquer(const Mat3& m, const Vec3& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Mat3 inverse(const Mat3& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Only an exact zero is refused, for instance when two primaries coincide.
    if (det == 0) throw std::invalid_argument("matrice singulière");
    Mat3 r;
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

Mat3 rgb_vers_xyz(const Primaires& p) {
    auto colonne = [](double x, double y) { return Vec3{x / y, 1.0, (1.0 - x - y) / y}; };
    const Vec3 r = colonne(p.rx, p.ry), g = colonne(p.gx, p.gy), b = colonne(p.bx, p.by);
    const Mat3 m{{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
    // Solves for the amount of each primary that makes RGB (1, 1, 1) land exactly on the white
    // point. Every y must be non-zero, as the columns divide by it.
    const Vec3 s = appliquer(inverse(m), xyz_blanc(p.wx, p.wy));
    Mat3 out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = m[i][j] * s[j];
    return out;
}

Mat3 adaptation(double de_x, double de_y, double vers_x, double vers_y, Adaptation cat) {
    const Mat3& cones = cat == Adaptation::cat02 ? CAT02 : BRADFORD;
    const Vec3 de = appliquer(cones, xyz_blanc(de_x, de_y));
    const Vec3 vers = appliquer(cones, xyz_blanc(vers_x, vers_y));
    const Mat3 gains{{{vers[0] / de[0], 0, 0}, {0, vers[1] / de[1], 0}, {0, 0, vers[2] / de[2]}}};
    // Read from right to left: into cone space, scale each response by target over source, and
    // back. The source white thus lands on the target white.
    return produit(inverse(cones), produit(gains, cones));
}

Mat3 rgb_vers_rgb(const Primaires& de, const Primaires& vers, Adaptation cat) {
    Mat3 m = rgb_vers_xyz(de);
    if (de.wx != vers.wx || de.wy != vers.wy) m = produit(adaptation(de.wx, de.wy, vers.wx, vers.wy, cat), m);
    return produit(inverse(rgb_vers_xyz(vers)), m);
}

// Factor 1 gives the identity and factor 0 puts the weighted sum in all three channels. Greys are
// unchanged provided the weights add up to 1.
Mat3 saturation(double facteur, const Vec3& poids) {
    Mat3 m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = (1.0 - facteur) * poids[j] + (i == j ? facteur : 0.0);
    return m;
}

}  // namespace vireline::outils::luts
