#include "ostravel/vision/lecteur_opencv.h"
#include "ostravel/vision/moteur.h"

namespace vireline::ostravel::vision {

// The real image readers of this build, by preference. On Linux: OpenCV's DNN module on the
// models of the application's cache, fetched on first use.
std::vector<MoteurVision> moteurs_reels() {
    return {
        {"OpenCV DNN (YuNet, YOLOX)", [] { return ouvrir_lecteur_opencv(); }},
    };
}

}  // namespace vireline::ostravel::vision
