/*
 * Converts a camera's log code values to Rec.709 display codes and samples that path on a grid to
 * fill a cube LUT. The constructor builds one OpenColorIO processor, which later calls reuse, so
 * two profiles differ only in the curve and gamut matrix that vers_aces applies. lut walks the
 * grid, turns a point into code values, and sends it through vers_aces and then afficher.
 */
#include "rendu_rec709.h"

#include <algorithm>

#include <OpenColorIO/OpenColorIO.h>

namespace OCIO = OCIO_NAMESPACE;

namespace vireline::outils::luts {

struct RenduRec709::Impl {
    OCIO::ConstCPUProcessorRcPtr processeur;
};

Vec3 vers_aces(const ProfilLog& profil, const Vec3& code) {
    // The curve is undone channel by channel before the matrix, because a gamut matrix only holds
    // on linear light.
    const Vec3 lineaire{vers_lineaire(profil.courbe, code[0]), vers_lineaire(profil.courbe, code[1]),
                        vers_lineaire(profil.courbe, code[2])};
    return appliquer(rgb_vers_rgb(profil.gamut, ACES_AP0, profil.adaptation), lineaire);
}

RenduRec709::RenduRec709() : impl_(std::make_unique<Impl>()) {
    auto config = OCIO::Config::CreateRaw();
    auto groupe = OCIO::GroupTransform::Create();
    auto sortie = OCIO::BuiltinTransform::Create();
    sortie->setStyle("ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0");
    auto ecran = OCIO::BuiltinTransform::Create();
    ecran->setStyle("DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709");
    // The order is fixed: the first transform ends in CIE XYZ D65, which is what the second
    // expects as input.
    groupe->appendTransform(sortie);
    groupe->appendTransform(ecran);
    // No optimisation: the exact functions, the same bytes on every machine with this library.
    impl_->processeur = config->getProcessor(groupe)->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
                                                                               OCIO::OPTIMIZATION_NONE);
}

RenduRec709::~RenduRec709() = default;

Vec3 RenduRec709::afficher(const Vec3& aces) const {
    // applyRGB overwrites these three packed floats in place, in the 32-bit float format the
    // processor was built for.
    float rgb[3] = {static_cast<float>(aces[0]), static_cast<float>(aces[1]), static_cast<float>(aces[2])};
    impl_->processeur->applyRGB(rgb);
    return {std::clamp<double>(rgb[0], 0.0, 1.0), std::clamp<double>(rgb[1], 0.0, 1.0),
            std::clamp<double>(rgb[2], 0.0, 1.0)};
}

ostravel::couleur::LutCube RenduRec709::lut(const ProfilLog& profil) const {
    ostravel::couleur::LutCube lut;
    lut.titre = "Vireline " + profil.cle;
    lut.commentaires = {
        profil.nom + " (" + profil.gamut_nom + ") to Rec.709 gamma 2.4",
        "Curve and gamut: " + profil.document,
        "Rendering: ACES 1.0 SDR video output transform (RRT + Rec.709 ODT), BT.1886 encoding, by OpenColorIO",
        "Input: legal-range signal (10-bit 64 -> 0.0, 940 -> 1.0); output: full range",
        "Computed by Vireline's LUT generator; not a vendor LUT",
    };
    lut.dimension = 3;
    lut.taille = TAILLE_LUT;
    lut.valeurs.reserve(static_cast<std::size_t>(TAILLE_LUT) * TAILLE_LUT * TAILLE_LUT);
    // 33 points span 32 intervals, so the step is 1/32: index 0 gives 0.0, 16 gives 0.5 and 32
    // gives 1.0.
    const double pas = 1.0 / (TAILLE_LUT - 1);
    // Red varies fastest and blue slowest, the order of a .cube table: the entry for (r, g, b)
    // lies at r + 33g + 1089b, so (1, 2, 0) is entry 67.
    for (int b = 0; b < TAILLE_LUT; ++b)
        for (int g = 0; g < TAILLE_LUT; ++g)
            for (int r = 0; r < TAILLE_LUT; ++r) {
                const Vec3 code{code_depuis_ire(r * pas), code_depuis_ire(g * pas), code_depuis_ire(b * pas)};
                const Vec3 v = afficher(vers_aces(profil, code));
                lut.valeurs.push_back({static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
            }
    return lut;
}

}  // namespace vireline::outils::luts
