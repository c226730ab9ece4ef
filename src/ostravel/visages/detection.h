#pragma once
// Face detection on an analysed frame: a coarse pass at half resolution, then a full-resolution
// pass in a 640 × 640 window around each face (the detector's input is fixed at 640 × 640;
// without the second pass the landmarks are several pixels off and the embedding suffers).

#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "ostravel/visages/constantes.h"
#include "ostravel/visages/yunet.h"

namespace vireline::ostravel::visages {

// One detector pass: image of at most 640 × 640, coordinate factor.
using PasseDetecteur = std::function<std::vector<Detection>(const cv::Mat& image, double f)>;

// Coarse then fine detection with any pass (tests give a scripted one); refined faces that
// overlap a better one by RECOUVREMENT_MAX (intersection over union) or more are dropped.
std::vector<Detection> detecter_avec(const PasseDetecteur& passe, const cv::Mat& frame);

std::vector<Detection> detecter(modeles::SessionOnnx& yunet, const cv::Mat& frame, double seuil = SEUIL_DETECTION);
// With this process's detector (loaded, and downloaded, on first use).
std::vector<Detection> detecter(const cv::Mat& frame, double seuil = SEUIL_DETECTION);

}  // namespace vireline::ostravel::visages
