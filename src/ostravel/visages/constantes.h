#pragma once
// Sizes and thresholds of face detection, embeddings and grouping.

#include <array>

namespace vireline::ostravel::visages {

inline constexpr int W = 1280;  // analysed frame, pixels
inline constexpr int H = 720;
inline constexpr int HAUTEUR_MIN = 90;  // smallest face height kept for people (pixels of the frame)
inline constexpr double MEME = 0.34;    // cosine similarity from which two SFace embeddings are one person
inline constexpr double SEUIL_DETECTION = 0.8;
inline constexpr double SCORE_PERSONNES = 0.85;  // lowest detection score of a face kept for people
inline constexpr double RECOUVREMENT_MAX = 0.3;  // a detection overlapping a better one this much is dropped
inline constexpr int TAILLE_VIGNETTE = 96;
inline constexpr int COTE_YUNET = 640;                  // the detector's fixed input side
inline constexpr double HAUTEUR_SANS_AFFINAGE = 560.0;  // coarse faces taller than this are not refined
inline constexpr int COTE_ALIGNE = 112;

struct PointGabarit {
    double x;
    double y;
};

// Landmarks of the aligned 112 × 112 face: eyes, nose tip, mouth corners (image-left first).
inline constexpr std::array<PointGabarit, 5> GABARIT = {{
    {38.2946, 51.6963},
    {73.5318, 51.5014},
    {56.0252, 71.7366},
    {41.5493, 92.3655},
    {70.7299, 92.2041},
}};

}  // namespace vireline::ostravel::visages
