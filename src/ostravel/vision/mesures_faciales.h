#pragma once
// What the five landmarks and the face's pixels say where no dedicated model is available:
// yaw, capture quality, smile and whether the face looks into the lens.

#include <array>

#include <opencv2/core.hpp>

#include "ostravel/visages/yunet.h"

namespace vireline::ostravel::vision {

// Depth of the nose tip in front of the eyes, over half the distance between the eyes, of an
// average adult face: the nose moves sideways by this times the sine of the yaw.
inline constexpr double PROFONDEUR_NEZ = 0.8;
inline constexpr double LACET_REGARD = 0.25;  // largest |yaw| of a face looking into the lens (radians)
inline constexpr double TANGAGE_MIN = 0.38;   // nose position between eyes and mouth of a level face
inline constexpr double TANGAGE_MAX = 0.62;
inline constexpr double BOUCHE_NEUTRE = 0.80;   // mouth width over eye distance of a closed, relaxed mouth
inline constexpr double BOUCHE_SOURIRE = 1.00;  // ... of a clear smile

// Yaw in radians from the nose's sideways offset off the eyes' midpoint (along the eye axis,
// so that a tilted head reads right), positive when the nose points to the image's right.
double lacet(const std::array<cv::Point2d, 5>& reperes);

// Where the nose lies between the eye line (0) and the mouth line (1), along the face's axis.
double tangage_relatif(const std::array<cv::Point2d, 5>& reperes);

// Smile score 0..1 from the mouth's width relative to the eye distance.
double score_sourire(const std::array<cv::Point2d, 5>& reperes);

// Frontal and level: the face looks into the lens.
bool regarde_camera(const std::array<cv::Point2d, 5>& reperes);

// Sharpness 0..1: variance of the Laplacian of the face, brought to 64 × 64 grey, v / (v + 150).
double nettete(const cv::Mat& bgr, const cv::Rect2d& boite);

// Capture quality 0..1: 0.5 × sharpness + 0.25 × size (height / 0.25 of the image, capped)
// + 0.25 × detector confidence ((score − 0.5) / 0.5, clamped).
double qualite_capture(double nettete, double hauteur_relative, double score);

}  // namespace vireline::ostravel::vision
