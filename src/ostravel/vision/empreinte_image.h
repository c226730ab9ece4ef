#pragma once
// A compact whole-frame descriptor standing for the feature print: the layout of the light
// (8 × 8 grey thumbnail, mean removed) and the colours (4 × 4 × 4 histogram), each half of unit
// length, together 128 reals of unit length. Two frames of the same scene are close.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace vireline::ostravel::vision {

inline constexpr int TAILLE_EMPREINTE_IMAGE = 128;

std::vector<float> empreinte_image(const cv::Mat& bgr);

// Feature-print bytes: the values as consecutive little-endian 32-bit floats.
std::vector<std::uint8_t> octets_flottants(const std::vector<double>& valeurs);

}  // namespace vireline::ostravel::vision
