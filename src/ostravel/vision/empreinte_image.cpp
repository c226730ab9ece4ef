/*
 * Builds a fixed-length descriptor of a frame from its grey layout and its colour counts, and
 * serialises real values to bytes. Both halves are scaled separately, so neither the pixel count
 * nor the contrast lets one outweigh the other.
 */
#include "ostravel/vision/empreinte_image.h"

#include <cmath>
#include <cstring>
#include <numeric>

#include <opencv2/imgproc.hpp>

namespace vireline::ostravel::vision {

namespace {

void normer(std::vector<float>::iterator debut, std::vector<float>::iterator fin, double longueur) {
    const double n = std::sqrt(std::inner_product(debut, fin, debut, 0.0));
    // A uniform half, such as the layout of a plain grey frame, has no direction to scale and
    // stays zero instead of being divided by zero.
    if (n <= 0) return;
    for (auto it = debut; it != fin; ++it) *it = static_cast<float>(*it / n * longueur);
}

}  // namespace

std::vector<float> empreinte_image(const cv::Mat& bgr) {
    std::vector<float> e(TAILLE_EMPREINTE_IMAGE, 0.0f);
    if (bgr.empty()) return e;
    cv::Mat gris, petit;
    cv::cvtColor(bgr, gris, cv::COLOR_BGR2GRAY);
    cv::resize(gris, petit, cv::Size(8, 8), 0, 0, cv::INTER_AREA);
    const double moyenne = cv::mean(petit)[0];
    for (int i = 0; i < 64; ++i) e[i] = static_cast<float>(petit.at<uchar>(i / 8, i % 8) - moyenne);
    for (int r = 0; r < bgr.rows; ++r) {
        const cv::Vec3b* p = bgr.ptr<cv::Vec3b>(r);
        // Pixels are blue-green-red, so p[c][2] is red: blue 10, green 130, red 200 falls in 3 ×
        // 16 + 2 × 4 + 0 = 56, stored at e[120].
        for (int c = 0; c < bgr.cols; ++c) e[64 + (p[c][2] / 64) * 16 + (p[c][1] / 64) * 4 + p[c][0] / 64] += 1.0f;
    }
    const double demi = std::sqrt(0.5);
    normer(e.begin(), e.begin() + 64, demi);
    normer(e.begin() + 64, e.end(), demi);
    return e;
}

std::vector<std::uint8_t> octets_flottants(const std::vector<double>& valeurs) {
    std::vector<std::uint8_t> octets;
    for (double v : valeurs) {
        float f = static_cast<float>(v);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        // Shifting puts the low byte first on any host: 1.0 has the bits 3F800000 and gives 00 00
        // 80 3F.
        for (int k = 0; k < 4; ++k) octets.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
    }
    return octets;
}

}  // namespace vireline::ostravel::vision
