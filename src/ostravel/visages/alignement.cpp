/*
 * Fits the similarity that carries five face landmarks onto the template, then builds the aligned
 * face by sampling the frame. The sampling runs backwards: each output pixel is sent through the
 * inverse transform to a point of the frame, so the result has no holes whatever the scale or
 * rotation.
 */
#include "ostravel/visages/alignement.h"

#include <algorithm>
#include <cmath>

#include <Eigen/LU>
#include <Eigen/SVD>

#include "ostravel/visages/constantes.h"

namespace vireline::ostravel::visages {

Similitude similitude_vers_gabarit(const std::array<cv::Point2d, 5>& reperes) {
    Eigen::Matrix<double, 5, 2> src, dst;
    for (int i = 0; i < 5; ++i) {
        src.row(i) << reperes[i].x, reperes[i].y;
        dst.row(i) << GABARIT[i].x, GABARIT[i].y;
    }
    const Eigen::RowVector2d moy_src = src.colwise().mean(), moy_dst = dst.colwise().mean();
    const Eigen::Matrix<double, 5, 2> cs = src.rowwise() - moy_src, cd = dst.rowwise() - moy_dst;
    const Eigen::Matrix2d a = cd.transpose() * cs / 5.0;
    Eigen::JacobiSVD<Eigen::Matrix2d> svd(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix2d d = Eigen::Matrix2d::Identity();
    // If U and V together would mirror the face, flipping the axis of the smaller singular value
    // gives the best true rotation instead.
    if (svd.matrixU().determinant() * svd.matrixV().determinant() < 0) d(1, 1) = -1;
    Similitude t;
    t.rotation = svd.matrixU() * d * svd.matrixV().transpose();
    const double variance = cs.squaredNorm() / 5.0;
    // Five landmarks at the same point have no spread, so the scale falls back to 1 rather than
    // dividing by zero.
    t.echelle = variance > 0 ? (svd.singularValues().asDiagonal() * d).trace() / variance : 1.0;
    t.translation = moy_dst.transpose() - t.echelle * t.rotation * moy_src.transpose();
    return t;
}

cv::Mat aligner(const cv::Mat& frame, const std::array<cv::Point2d, 5>& reperes) {
    const Similitude t = similitude_vers_gabarit(reperes);
    const Eigen::Matrix2d inverse = t.rotation.transpose() / t.echelle;
    // The bilinear sample also reads x0 + 1 and y0 + 1. With 1280 columns xmax is 1278.999, so x0
    // stops at 1278 and its neighbour at 1279. Points outside the frame take the values of its
    // border. The frame needs at least two rows and two columns.
    const double xmax = frame.cols - 1.001, ymax = frame.rows - 1.001;
    cv::Mat face(COTE_ALIGNE, COTE_ALIGNE, CV_32FC3);
    for (int y = 0; y < COTE_ALIGNE; ++y) {
        cv::Vec3f* ligne = face.ptr<cv::Vec3f>(y);
        for (int x = 0; x < COTE_ALIGNE; ++x) {
            const Eigen::Vector2d s = inverse * (Eigen::Vector2d(x, y) - t.translation);
            const double sx = std::clamp(s.x(), 0.0, xmax), sy = std::clamp(s.y(), 0.0, ymax);
            const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
            const double fx = sx - x0, fy = sy - y0;
            const cv::Vec3b& p00 = frame.at<cv::Vec3b>(y0, x0);
            const cv::Vec3b& p01 = frame.at<cv::Vec3b>(y0, x0 + 1);
            const cv::Vec3b& p10 = frame.at<cv::Vec3b>(y0 + 1, x0);
            const cv::Vec3b& p11 = frame.at<cv::Vec3b>(y0 + 1, x0 + 1);
            for (int c = 0; c < 3; ++c) {
                ligne[x][c] = static_cast<float>((p00[c] * (1 - fx) + p01[c] * fx) * (1 - fy) +
                                                 (p10[c] * (1 - fx) + p11[c] * fx) * fy);
            }
        }
    }
    return face;
}

}  // namespace vireline::ostravel::visages
