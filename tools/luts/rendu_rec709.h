#pragma once
// The one rendering every conversion LUT shares, so that cameras of different makes match
// once converted: the camera's linear light is taken into ACES2065-1 (the camera's gamut to
// ACES AP0 with the CAT02 white adaptation, as the makers' ACES input transforms do), then
// through the ACES 1.0 output transform for SDR video (Reference Rendering Transform + ODT,
// 100 nits, Rec.709 primaries) and the ITU-R BT.1886 encoding (gamma 2.4), both as
// OpenColorIO computes them ("ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0" then
// "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709").
//
// Input of a LUT: the value Resolve's node sees for a legal-range (video levels) recording,
// 10-bit code 64 → 0.0 and 940 → 1.0. Output: Rec.709 gamma 2.4, full range 0..1.

#include <memory>

#include "courbes_log.h"
#include "ostravel/couleur/lut_cube.h"

namespace vireline::outils::luts {

constexpr int TAILLE_LUT = 33;

// Scene-linear ACES2065-1 of a colour whose three channels are code values (CV / 1023) of
// `profil`'s encoding.
Vec3 vers_aces(const ProfilLog& profil, const Vec3& code);

class RenduRec709 {
public:
    RenduRec709();
    ~RenduRec709();
    // ACES2065-1 → Rec.709 gamma 2.4 display code, clipped to 0..1.
    Vec3 afficher(const Vec3& aces) const;
    // The LUT of a profile: 33 points per axis over the legal-range input.
    ostravel::couleur::LutCube lut(const ProfilLog& profil) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vireline::outils::luts
