#pragma once
// Child processes started from an argument vector with posix_spawn, never through a shell.
// `ChildProcess` owns the process and its pipes: a child still running when its owner goes
// away is killed and reaped, so no ffmpeg outlives the operation that started it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vireline::ostravel::fondation {

struct SpawnOptions {
    bool pipe_stdin = false;         // otherwise /dev/null
    bool pipe_stdout = true;         // otherwise inherited
    bool pipe_stderr = true;         // otherwise inherited
    bool new_process_group = false;  // the child leads a group of its own
    std::optional<std::filesystem::path> working_dir;
    std::map<std::string, std::string> extra_env;  // added to (or replacing in) the environment
};

class ChildProcess {
public:
    // Raises std::runtime_error (French text) when the program cannot be started.
    static ChildProcess spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    bool leads_group() const { return leads_group_; }
    int stdin_fd() const { return stdin_fd_; }
    int stdout_fd() const { return stdout_fd_; }
    int stderr_fd() const { return stderr_fd_; }
    void close_stdin();
    void close_stdout();
    void close_stderr();

    // Blocks until the child ends. Exit status, or minus the signal number when killed.
    int wait();
    // The status when the child has ended, without blocking.
    std::optional<int> try_wait();
    bool finished() const { return status_.has_value(); }

    // Sends a signal to the child's group when it leads one, else to the child alone.
    // Errors (already gone) are ignored.
    void signal(int sig) const;
    void kill_and_reap();

private:
    ChildProcess() = default;
    void close_all();

    pid_t pid_ = -1;
    bool leads_group_ = false;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    std::optional<int> status_;
};

// Path of the running executable.
std::filesystem::path current_executable();

}  // namespace vireline::ostravel::fondation
