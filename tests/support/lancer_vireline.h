#pragma once
// Runs the built vireline executable as an editor would from a shell: its own HOME, the given
// environment added, a time limit so a hung run fails the test instead of the suite.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ostravel/fondation/ffmpeg.h"

namespace vireline::test {

ostravel::fondation::RunResult lancer_vireline(const std::vector<std::string>& args, const std::filesystem::path& home,
                                               std::map<std::string, std::string> env = {});

}  // namespace vireline::test
