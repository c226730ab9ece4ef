#pragma once
// Face embeddings: the aligned face, contrast-stretched per channel, through the embedding model.

#include <array>
#include <vector>

#include <opencv2/core.hpp>

#include "ostravel/modeles/modeles.h"
#include "ostravel/modeles/session.h"

namespace vireline::ostravel::visages {

using Empreinte = std::vector<float>;  // unit length

// Per channel, maps [centile bas, centile haut] onto 0..255, clamps, and rounds down.
// On flat log footage different people otherwise all look alike.
cv::Mat etirer(const cv::Mat& image_f32, double bas, double haut);

// The network input of an aligned, stretched face under the model's convention (1 × 3 × 112 × 112).
cv::Mat entree_empreinte(const cv::Mat& face_etiree_bgr, const modeles::ConventionEntree& convention);

// The embedding of the face with these landmarks, normalised to unit length.
Empreinte empreinte(modeles::SessionOnnx& modele, const modeles::ConventionEntree& convention, const cv::Mat& frame,
                    const std::array<cv::Point2d, 5>& reperes);
// With this process's embedding model.
Empreinte empreinte(const cv::Mat& frame, const std::array<cv::Point2d, 5>& reperes);

// Dot product (the cosine of two unit embeddings).
double similarite(const Empreinte& a, const Empreinte& b);

}  // namespace vireline::ostravel::visages
