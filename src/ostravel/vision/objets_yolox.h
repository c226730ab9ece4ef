#pragma once
// Objects of the 80 COCO classes seen by a YOLOX detector.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ostravel/modeles/modeles.h"
#include "ostravel/modeles/session.h"

namespace vireline::ostravel::vision {

inline constexpr int CLASSE_PERSONNE = 0;  // COCO "person"
inline constexpr double RECOUVREMENT_OBJETS = 0.45;

struct Objet {
    int classe = 0;  // COCO index, YOLOX order
    double confiance = 0.0;
    cv::Rect2d boite;  // pixels of the image
};

// Image letterboxed into the model's square (top-left, padding 114), as 1 × 3 × side × side
// reals 0..255; `echelle` receives the resize factor.
cv::Mat entree_yolox(const cv::Mat& bgr, const modeles::ModeleObjets& modele, double* echelle);

// Decodes the raw output (1 × anchors × 85, strides 8, 16, 32) into objects of confidence
// ≥ `seuil`, in pixels of the original image, with class-wise overlap suppression.
std::vector<Objet> decoder_yolox(const cv::Mat& sortie, int cote, double echelle, double seuil);

std::vector<Objet> detecter_objets(modeles::SessionOnnx& session, const modeles::ModeleObjets& modele,
                                   const cv::Mat& bgr, double seuil);

}  // namespace vireline::ostravel::vision
