#pragma once
// `vireline --reparer CHEMIN [--reference SAIN.MOV]`: rebuilds one interrupted recording, or
// every one under a folder, and prints one French line per file.

#include <iosfwd>
#include <string>
#include <vector>

namespace vireline::app {

// `arguments` are those after --reparer. Status 0 when every recording was repaired (or there was
// none), 1 otherwise. Result lines go to `out`, progress and usage to `err`.
int commande_reparer(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace vireline::app
