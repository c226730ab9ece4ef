#pragma once
// The sorter's command line: analyse a folder, write the report, print the summary, and on
// request move the clips (and undo a move).

#include <iosfwd>
#include <string>
#include <vector>

namespace vireline::derush {

// `args` are the arguments after the program name. Returns the exit status.
int main_trieur(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage text.
std::string usage_trieur();

// The shoot-type keys accepted by --type.
const std::vector<std::string>& CLES_TYPE();

}  // namespace vireline::derush
