#include "app/demarrage.h"

namespace vireline::app {

int demarrer(int, char**) { return 0; }

}  // namespace vireline::app
