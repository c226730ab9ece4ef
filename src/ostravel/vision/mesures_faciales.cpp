/*
 * Turns a face's five landmarks and its pixels into plain numbers, keeping no state. The landmarks
 * are read as two eyes, the nose, then two mouth corners, and the nose is measured against the
 * lines the others define. regarde_camera combines yaw and nose height, while nettete gives the
 * kind of sharpness that qualite_capture weighs.
 */
#include "ostravel/vision/mesures_faciales.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace vireline::ostravel::vision {

namespace {

cv::Point2d milieu(const cv::Point2d& a, const cv::Point2d& b) { return (a + b) * 0.5; }

}  // namespace

double lacet(const std::array<cv::Point2d, 5>& r) {
    const cv::Point2d axe = r[1] - r[0];
    const double demi = std::hypot(axe.x, axe.y) / 2;
    if (demi <= 0) return 0.0;
    const cv::Point2d u = axe / (2 * demi);
    const double decalage = (r[2] - milieu(r[0], r[1])).dot(u) / demi;
    // asin is undefined beyond ±1, hence the clamp. An offset of 0.4 half eye distances gives
    // asin(0.5), about 0.52 rad, too turned for regarde_camera.
    return std::asin(std::clamp(decalage / PROFONDEUR_NEZ, -1.0, 1.0));
}

double tangage_relatif(const std::array<cv::Point2d, 5>& r) {
    const cv::Point2d yeux = milieu(r[0], r[1]), bouche = milieu(r[3], r[4]);
    const cv::Point2d axe = bouche - yeux;
    const double longueur2 = axe.dot(axe);
    // 0.5 lies between TANGAGE_MIN and TANGAGE_MAX, so landmarks without an eye-to-mouth axis
    // count as level.
    if (longueur2 <= 0) return 0.5;
    return (r[2] - yeux).dot(axe) / longueur2;
}

double score_sourire(const std::array<cv::Point2d, 5>& r) {
    const double yeux = cv::norm(r[1] - r[0]);
    if (yeux <= 0) return 0.0;
    // A turned face shortens both widths alike, so the ratio holds for moderate yaw.
    const double rapport = cv::norm(r[4] - r[3]) / yeux;
    // A ratio of 0.80 gives 0.25, 0.90 gives 0.5 and 1.00 gives 0.75; the ends 0 and 1 are reached
    // at 0.70 and 1.10.
    return std::clamp((rapport - BOUCHE_NEUTRE) / (BOUCHE_SOURIRE - BOUCHE_NEUTRE) * 0.5 + 0.25, 0.0, 1.0);
}

bool regarde_camera(const std::array<cv::Point2d, 5>& r) {
    const double t = tangage_relatif(r);
    return std::abs(lacet(r)) <= LACET_REGARD && t >= TANGAGE_MIN && t <= TANGAGE_MAX;
}

double nettete(const cv::Mat& bgr, const cv::Rect2d& boite) {
    const cv::Rect zone = cv::Rect(boite) & cv::Rect(0, 0, bgr.cols, bgr.rows);
    if (zone.width < 4 || zone.height < 4) return 0.0;
    cv::Mat gris, petit, laplacien;
    cv::cvtColor(bgr(zone), gris, cv::COLOR_BGR2GRAY);
    // One fixed size keeps the variance comparable between small and large faces.
    cv::resize(gris, petit, cv::Size(64, 64), 0, 0, cv::INTER_AREA);
    cv::Laplacian(petit, laplacien, CV_64F);
    cv::Scalar moyenne, ecart;
    cv::meanStdDev(laplacien, moyenne, ecart);
    const double v = ecart[0] * ecart[0];
    return v / (v + 150.0);
}

double qualite_capture(double n, double hauteur_relative, double score) {
    const double taille = std::min(1.0, hauteur_relative / 0.25);
    const double confiance = std::clamp((score - 0.5) / 0.5, 0.0, 1.0);
    return std::clamp(0.5 * n + 0.25 * taille + 0.25 * confiance, 0.0, 1.0);
}

}  // namespace vireline::ostravel::vision
