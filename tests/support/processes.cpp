/*
 * Reads process state and parentage from /proc, and plants shell scripts in place of the media
 * tools so that tests can follow real child processes. The scripts report through a "pids" file,
 * which started() reads back. Since starts and exits happen asynchronously, wait_until supplies
 * the polling.
 */
#include "support/processes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace vireline::test {

namespace fs = std::filesystem;

namespace {

bool read_stat(pid_t pid, char& state, pid_t& ppid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return false;
    // The command name sits in parentheses and may itself contain spaces or ')', so the search is
    // for the last one: "42 (a) b) S 7" yields state S and parent 7.
    auto close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(text.substr(close + 2));
    rest >> state >> ppid;
    return true;
}

}  // namespace

bool process_alive(pid_t pid) {
    char state = 0;
    pid_t ppid = 0;
    if (!read_stat(pid, state, ppid)) return false;
    return state != 'Z' && state != 'X';
}

std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        char state = 0;
        pid_t ppid = 0;
        pid_t pid = static_cast<pid_t>(std::stol(name));
        // A process may exit between the listing and this read; read_stat then fails and the pid
        // is skipped.
        if (read_stat(pid, state, ppid) && ppid == parent && state != 'Z') children.push_back(pid);
    }
    return children;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A last check catches a condition met during the final sleep, and gives a zero timeout one
    // try.
    return condition();
}

SleepingTools::SleepingTools(const fs::path& dir) : dir_(dir) {
    write_file(dir / "ffprobe", "#!/bin/sh\necho 10.0\n");
    // exec keeps the shell's pid, so the recorded pid is that of the sleep itself and a signal
    // sent to it ends the fake decode.
    write_file(dir / "ffmpeg", "#!/bin/sh\necho \"$$ $PPID\" >> '" + (dir / "pids").string() + "'\nexec sleep 120\n");
    ::chmod((dir / "ffprobe").c_str(), 0755);
    ::chmod((dir / "ffmpeg").c_str(), 0755);
    ::setenv("OSTRAVEL_FFMPEG", (dir / "ffmpeg").c_str(), 1);
    ::setenv("OSTRAVEL_FFPROBE", (dir / "ffprobe").c_str(), 1);
}

SleepingTools::~SleepingTools() {
    ::unsetenv("OSTRAVEL_FFMPEG");
    ::unsetenv("OSTRAVEL_FFPROBE");
}

std::vector<std::pair<pid_t, pid_t>> SleepingTools::started() const {
    // Stays empty until a first ffmpeg has created the file.
    std::vector<std::pair<pid_t, pid_t>> pids;
    std::ifstream in(dir_ / "pids");
    pid_t pid = 0, ppid = 0;
    while (in >> pid >> ppid) pids.emplace_back(pid, ppid);
    return pids;
}

}  // namespace vireline::test
