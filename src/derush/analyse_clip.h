#pragma once
// Analysing one clip, as a worker process does it: duration probe, quality score, and the
// content reading when an image reader is available. Never raises.

#include <string>

#include "derush/ligne.h"

namespace vireline::derush {

LigneAnalyse analyser_clip(const std::string& path);

}  // namespace vireline::derush
