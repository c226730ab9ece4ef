#pragma once
// The clearly visible faces of a passage of a clip.

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ostravel/visages/empreinte.h"
#include "ostravel/visages/yunet.h"

namespace vireline::ostravel::visages {

struct VisagePlan {
    Empreinte empreinte;
    cv::Mat vignette;      // 96 × 96 red-green-blue when asked, else empty
    double hauteur = 0.0;  // face height, pixels of the 1280 × 720 frame
};

// Faces kept for people: at least HAUTEUR_MIN pixels high and scored at least SCORE_PERSONNES.
bool retenu_pour_personnes(const Detection& d);

// The instants of `images` frames spread over [debut, debut + duree].
std::vector<double> instants_du_plan(double debut_s, double duree_s, int images);

// Faces of the frames at instants_du_plan(); frames that cannot be grabbed are skipped.
std::vector<VisagePlan> visages_du_plan(const std::string& chemin, double debut_s, double duree_s, int images = 5,
                                        bool vignettes = false);

// The faces kept on one frame (detected at the default threshold).
std::vector<VisagePlan> visages_de_l_image(const cv::Mat& frame, bool vignettes = false);

}  // namespace vireline::ostravel::visages
