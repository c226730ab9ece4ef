#pragma once
// Looking at real processes in tests: is a pid still running, which children does it have.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vireline::test {

// False when the process is gone or a zombie.
bool process_alive(pid_t pid);
// Direct children of `parent` (from /proc).
std::vector<pid_t> children_of(pid_t parent);
// Polls `condition` every 20 ms until it holds or `timeout` passes.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// A fake ffmpeg/ffprobe pair in `dir`: ffprobe answers a duration of 10 s; ffmpeg records
// "its pid and its parent's pid" in dir/pids and then sleeps, standing for a long decode.
// Sets OSTRAVEL_FFMPEG / OSTRAVEL_FFPROBE for this process and its children until destroyed.
class SleepingTools {
public:
    explicit SleepingTools(const std::filesystem::path& dir);
    ~SleepingTools();
    // (pid, parent pid) of every fake ffmpeg started so far.
    std::vector<std::pair<pid_t, pid_t>> started() const;

private:
    std::filesystem::path dir_;
};

}  // namespace vireline::test
