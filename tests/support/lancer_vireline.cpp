#include "support/lancer_vireline.h"

#include <chrono>

#include "support/temp_dir.h"

namespace vireline::test {

ostravel::fondation::RunResult lancer_vireline(const std::vector<std::string>& args, const std::filesystem::path& home,
                                               std::map<std::string, std::string> env) {
    std::vector<std::string> command = {vireline_exe().string()};
    command.insert(command.end(), args.begin(), args.end());
    ostravel::fondation::RunOptions options;
    env["HOME"] = home.string();
    options.extra_env = std::move(env);
    options.timeout = std::chrono::seconds(120);
    return ostravel::fondation::run(command, options);
}

}  // namespace vireline::test
