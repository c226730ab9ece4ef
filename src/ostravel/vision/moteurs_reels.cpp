#include "ostravel/vision/moteur.h"

namespace vireline::ostravel::vision {

// The real image readers of this build, by preference. None yet on Linux: until one is added
// here, content reading is unavailable and the sorter sorts by quality alone.
std::vector<MoteurVision> moteurs_reels() { return {}; }

}  // namespace vireline::ostravel::vision
