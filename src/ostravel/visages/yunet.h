#pragma once
// One pass of the YuNet face detector and the decoding of its twelve outputs.

#include <array>
#include <vector>

#include <opencv2/core.hpp>

#include "ostravel/modeles/session.h"

namespace vireline::ostravel::visages {

struct Detection {
    double x = 0.0;  // top-left corner and size, pixels of the analysed frame
    double y = 0.0;
    double largeur = 0.0;
    double hauteur = 0.0;
    double score = 0.0;
    std::array<cv::Point2d, 5> reperes{};  // eyes, nose tip, mouth corners (image-left first)
};

// Intersection over union, with 1e-9 added to the union.
double recouvrement(const Detection& a, const Detection& b);

// Keeps detections by decreasing score, dropping each that overlaps a kept one by RECOUVREMENT_MAX or more.
std::vector<Detection> supprimer_recouvrements(std::vector<Detection> detections);

// Decodes the outputs of one pass: `sorties` in the order of noms_sorties_yunet(); `f`
// scales the coordinates back to the frame.
std::vector<Detection> decoder_yunet(const std::vector<cv::Mat>& sorties, double seuil, double f);

// "cls_8", "obj_8", "bbox_8", "kps_8", then the same for 16 and 32.
const std::vector<std::string>& noms_sorties_yunet();

// One pass on `image` (BGR bytes, at most 640 × 640) placed at the top-left of a black
// 640 × 640 canvas, then overlap suppression.
std::vector<Detection> passe_yunet(modeles::SessionOnnx& yunet, const cv::Mat& image, double seuil, double f);

}  // namespace vireline::ostravel::visages
