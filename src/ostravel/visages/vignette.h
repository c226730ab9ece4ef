#pragma once
// Small square thumbnails of faces for the window, contrast-stretched so that they stay
// readable on log footage, and their PNG data URLs.

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ostravel/visages/constantes.h"

namespace vireline::ostravel::visages {

// The square of side 1.7 × the box's larger side around the box centre, clipped to the frame,
// in red-green-blue, stretched between its 1st and 99th percentiles, resized by nearest
// neighbour to `taille` × `taille` (CV_8UC3).
cv::Mat vignette(const cv::Mat& frame, double x, double y, double largeur, double hauteur,
                 int taille = TAILLE_VIGNETTE);

// "data:image/png;base64," and the PNG file (8-bit RGB, no interlace, level-9 deflate) of
// `rgb` (CV_8UC3, red-green-blue) in standard Base64.
std::string png_data_url(const cv::Mat& rgb);

// The PNG file itself.
std::vector<std::uint8_t> png_rgb(const cv::Mat& rgb);

std::string base64(const std::vector<std::uint8_t>& octets);

}  // namespace vireline::ostravel::visages
