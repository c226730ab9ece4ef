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

namespace vireline::test {

// The same run, with what it cost: its peak resident memory and its wall time.
struct ExecutionMesuree {
    int code = 0;  // minus the signal number when it was killed
    std::string sortie;
    std::string erreurs;
    long memoire_max_mo = 0;
    double duree_s = 0.0;
};
ExecutionMesuree lancer_vireline_mesure(const std::vector<std::string>& args, const std::filesystem::path& home,
                                        std::map<std::string, std::string> env = {});

}  // namespace vireline::test
