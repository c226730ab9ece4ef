#pragma once
// Finding ffmpeg and ffprobe, and running external programs.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ostravel/fondation/systeme.h"

namespace vireline::ostravel::fondation {

// A tool that cannot be found anywhere. The message is meant for the user.
class FFmpegNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Absolute path of "ffmpeg" or "ffprobe" (environment, support file, installer's copy,
// search path, common folders). Raises FFmpegNotFoundError.
std::string find_tool(const std::string& name);
std::string find_tool(const std::string& name, const Environnement& env);

struct RunOptions {
    bool capture_output = true;        // otherwise standard output and error are inherited
    std::optional<std::string> input;  // written to the child's standard input, then closed
    bool new_process_group = false;
    std::optional<std::filesystem::path> working_dir;
    std::map<std::string, std::string> extra_env;
    // Streaming: called with each chunk of standard output / each line of standard error as
    // it arrives. The text is still accumulated unless `keep_stdout` / `keep_stderr` is false.
    std::function<void(std::string_view)> on_stdout;
    std::function<void(std::string_view)> on_stderr_line;
    bool keep_stdout = true;
    bool keep_stderr = true;
    // Polled at least every 100 ms; when it answers true the child (and its group) is killed.
    std::function<bool()> should_stop;
    std::optional<std::chrono::milliseconds> timeout;
};

struct RunResult {
    int returncode = 0;  // minus the signal number when the child was killed
    std::string stdout_text;
    std::string stderr_text;
    bool stopped = false;    // killed because should_stop answered true
    bool timed_out = false;  // killed because the time-out ran out
};

// Runs a program from an argument vector (never a shell) and waits for it. Both pipes are
// drained together, so a chatty child never blocks. The exit status is not interpreted.
RunResult run(const std::vector<std::string>& command, const RunOptions& options = {});

// Best-effort removal of a temporary file: never raises.
void cleanup_temp_file(const std::filesystem::path& path, int attempts = 8, double delay_s = 0.25);

}  // namespace vireline::ostravel::fondation
