#pragma once
// Alignment of a face onto the 112 × 112 landmark template by a similarity transform
// (rotation, uniform scale, translation) estimated with Umeyama's least-squares method.

#include <array>

#include <Eigen/Core>
#include <opencv2/core.hpp>

namespace vireline::ostravel::visages {

struct Similitude {
    Eigen::Matrix2d rotation = Eigen::Matrix2d::Identity();
    double echelle = 1.0;
    Eigen::Vector2d translation = Eigen::Vector2d::Zero();
    // Image of a frame point in the aligned face.
    Eigen::Vector2d appliquer(const Eigen::Vector2d& p) const { return echelle * rotation * p + translation; }
};

// The transform mapping `reperes` (pixels of the frame) onto GABARIT.
Similitude similitude_vers_gabarit(const std::array<cv::Point2d, 5>& reperes);

// The aligned face: 112 × 112 × 3 reals (CV_32FC3), blue-green-red, bilinear samples of `frame`.
cv::Mat aligner(const cv::Mat& frame, const std::array<cv::Point2d, 5>& reperes);

}  // namespace vireline::ostravel::visages
