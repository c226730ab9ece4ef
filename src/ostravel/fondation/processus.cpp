/*
 * Starts a program with its standard streams on pipes, /dev/null or the parent's own, and keeps
 * hold of it until its exit status is collected. spawn opens the pipes, describes to posix_spawnp
 * what the child does with them, then hands the parent's ends to the ChildProcess, while the Tube
 * destructors close the child's ends. The result of waitpid is stored once in status_, which wait,
 * try_wait, signal and kill_and_reap consult first, because the system may give a reaped pid to
 * another process.
 */
#include "ostravel/fondation/processus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#if defined(__APPLE__)
#include <crt_externs.h>
#include <mach-o/dyld.h>
#define VIRELINE_ENVIRON (*_NSGetEnviron())
#else
extern char** environ;
#define VIRELINE_ENVIRON environ
#endif

namespace vireline::ostravel::fondation {

namespace {

// Sets the descriptor to -1 after closing, so a second call cannot close an unrelated file that
// has since received the same number.
void fermer_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Closes on destruction whichever ends it still holds; an end is taken out by swapping -1 in its
// place.
struct Tube {
    int bout_lecture = -1;
    int bout_ecriture = -1;
    void open() {
        int fds[2];
#if defined(__APPLE__)
        if (::pipe(fds) != 0) throw std::runtime_error(std::string("pipe : ") + std::strerror(errno));
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#else
        // Close-on-exec keeps these ends out of the child, apart from the copies made by adddup2.
        // A stray write end left open there would keep a reader from seeing end of file.
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe : ") + std::strerror(errno));
#endif
        bout_lecture = fds[0];
        bout_ecriture = fds[1];
    }
    ~Tube() {
        fermer_fd(bout_lecture);
        fermer_fd(bout_ecriture);
    }
};

// RAII around the C spawn structures.
struct AttributsLancement {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    AttributsLancement() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~AttributsLancement() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

// Inherited entries that extra redefines are dropped before extra is appended. With PATH=/a
// inherited and PATH=/b in extra, only PATH=/b remains.
std::vector<std::string> environnement_enfant(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = VIRELINE_ENVIRON; e && *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq != std::string::npos && extra.count(entry.substr(0, eq))) continue;
        env.push_back(std::move(entry));
    }
    for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
    return env;
}

// Exit code 3 gives 3 and death by signal 9 gives -9, so the sign tells the two apart.
int statut_de_sortie(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
}

}  // namespace

ChildProcess ChildProcess::spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty()) throw std::invalid_argument("commande vide");
    Tube in, out, err;
    if (options.pipe_stdin) in.open();
    if (options.pipe_stdout) out.open();
    if (options.pipe_stderr) err.open();

    AttributsLancement sa;
    if (options.pipe_stdin) {
        posix_spawn_file_actions_adddup2(&sa.actions, in.bout_lecture, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&sa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (options.pipe_stdout) posix_spawn_file_actions_adddup2(&sa.actions, out.bout_ecriture, STDOUT_FILENO);
    if (options.pipe_stderr) posix_spawn_file_actions_adddup2(&sa.actions, err.bout_ecriture, STDERR_FILENO);
    if (options.working_dir) {
        posix_spawn_file_actions_addchdir_np(&sa.actions, options.working_dir->c_str());
    }
    // A signal mask and ignored signals pass from parent to child, so the child is given an empty
    // mask and the default action for these three.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t empty_mask, default_signals;
    sigemptyset(&empty_mask);
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    sigaddset(&default_signals, SIGINT);
    sigaddset(&default_signals, SIGTERM);
    posix_spawnattr_setsigmask(&sa.attr, &empty_mask);
    posix_spawnattr_setsigdefault(&sa.attr, &default_signals);
    if (options.new_process_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 asks for a new group numbered like the child's own pid, which is what lets
        // signal reach it as -pid_.
        posix_spawnattr_setpgroup(&sa.attr, 0);
    }
    posix_spawnattr_setflags(&sa.attr, flags);

    std::vector<char*> c_argv;
    // These arrays only point into argv and env_strings, so both must stay unchanged until
    // posix_spawnp returns.
    for (const auto& a : argv) c_argv.push_back(const_cast<char*>(a.c_str()));
    c_argv.push_back(nullptr);
    std::vector<std::string> env_strings = environnement_enfant(options.extra_env);
    std::vector<char*> c_env;
    for (auto& e : env_strings) c_env.push_back(e.data());
    c_env.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, c_argv[0], &sa.actions, &sa.attr, c_argv.data(), c_env.data());
    if (rc != 0) {
        throw std::runtime_error("Impossible de lancer " + argv[0] + " : " + std::strerror(rc));
    }
    ChildProcess child;
    child.pid_ = pid;
    child.leads_group_ = options.new_process_group;
    // The swap leaves -1 in the Tube, whose destructor then closes only the child's end. Once the
    // parent's copy of a write end is gone, a reader can see end of file when the child finishes.
    if (options.pipe_stdin) std::swap(child.stdin_fd_, in.bout_ecriture);
    if (options.pipe_stdout) std::swap(child.stdout_fd_, out.bout_lecture);
    if (options.pipe_stderr) std::swap(child.stderr_fd_, err.bout_lecture);
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is ended first, since overwriting pid_ would leave nobody to reap
        // it.
        if (pid_ > 0 && !status_) kill_and_reap();
        close_all();
        pid_ = std::exchange(other.pid_, -1);
        leads_group_ = other.leads_group_;
        stdin_fd_ = std::exchange(other.stdin_fd_, -1);
        stdout_fd_ = std::exchange(other.stdout_fd_, -1);
        stderr_fd_ = std::exchange(other.stderr_fd_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) kill_and_reap();
    close_all();
}

void ChildProcess::close_all() {
    fermer_fd(stdin_fd_);
    fermer_fd(stdout_fd_);
    fermer_fd(stderr_fd_);
}

void ChildProcess::close_stdin() { fermer_fd(stdin_fd_); }
void ChildProcess::close_stdout() { fermer_fd(stdout_fd_); }
void ChildProcess::close_stderr() { fermer_fd(stderr_fd_); }

int ChildProcess::wait() {
    if (status_) return *status_;
    int status = 0;
    // A signal can interrupt the wait with EINTR, which only calls for another try. Another error
    // is recorded as -1, so the child counts as finished.
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            status_ = -1;
            return *status_;
        }
    }
    status_ = statut_de_sortie(status);
    return *status_;
}

std::optional<int> ChildProcess::try_wait() {
    if (status_) return status_;
    int status = 0;
    // A return of 0 means the child is still running, and status_ stays empty. ECHILD means there
    // is nothing left to collect, recorded as -1 so that polling ends.
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) status_ = statut_de_sortie(status);
    else if (r < 0 && errno == ECHILD) status_ = -1;
    return status_;
}

void ChildProcess::signal(int sig) const {
    if (pid_ <= 0 || status_) return;
    // A negative number addresses the whole group, including processes the child started that
    // stayed in it.
    if (leads_group_) ::kill(-pid_, sig);
    else ::kill(pid_, sig);
}

void ChildProcess::kill_and_reap() {
    if (pid_ <= 0 || status_) return;
    signal(SIGKILL);
    wait();
}

std::filesystem::path current_executable() {
#if defined(__APPLE__)
    char buf[4096];
    uint32_t size = sizeof(buf);
    if (_NSGetExecutablePath(buf, &size) == 0) return std::filesystem::weakly_canonical(buf);
    return {};
#else
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A link that cannot be read gives an empty path, which dossier_ressources_de answers with its
    // fallback folder.
    return ec ? std::filesystem::path{} : p;
#endif
}

}  // namespace vireline::ostravel::fondation
