#pragma once
// Start-up of the one executable: worker diversion, journal, carried tools, then the mode
// chosen from the arguments.

namespace vireline::app {

int demarrer(int argc, char** argv);

}  // namespace vireline::app
