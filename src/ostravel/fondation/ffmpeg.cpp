/*
 * Locates the ffmpeg tools and runs child processes while serving their pipes. The lookup goes
 * through several sources in a fixed order and takes the first that yields a usable file. The
 * runner uses a single thread: one poll loop feeds standard input and drains both outputs, so the
 * child cannot stall on a full pipe while the parent waits on another. Callbacks therefore run on
 * the caller's thread and hold up the loop while they work. A stop request or a timeout ends the
 * loop early and kills the child.
 */
#include "ostravel/fondation/ffmpeg.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/paths.h"
#include "ostravel/fondation/processus.h"

namespace vireline::ostravel::fondation {

namespace fs = std::filesystem;

namespace {

bool fichier_ordinaire(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool est_executable(const fs::path& p) { return fichier_ordinaire(p) && ::access(p.c_str(), X_OK) == 0; }

std::string en_majuscules(std::string s) {
    // Taken as unsigned char because toupper is undefined for negative values, which a plain char
    // can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::optional<std::string> depuis_fichier_support(const std::string& name, const Environnement& env) {
    std::ifstream in(paths::config_file(env), std::ios::binary);
    if (!in) return std::nullopt;
    try {
        nlohmann::json doc = nlohmann::json::parse(in);
        if (!doc.is_object()) return std::nullopt;
        // The key follows the tool's name: "ffmpeg" is looked up as "ffmpeg_path".
        auto it = doc.find(name + "_path");
        if (it == doc.end() || !it->is_string()) return std::nullopt;
        std::string value = it->get<std::string>();
        // An entry whose file has since gone is passed over, and so is a malformed document,
        // caught below; the search then goes on to the next source.
        if (!value.empty() && fichier_ordinaire(value)) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<std::string> depuis_chemin_de_recherche(const std::string& name, const Environnement& env) {
    auto path_var = env.non_vide("PATH");
    if (!path_var) return std::nullopt;
    const char sep = is_windows(env.systeme) ? ';' : ':';
    std::stringstream ss(*path_var);
    std::string dir;
    while (std::getline(ss, dir, sep)) {
        // An empty PATH entry means the current folder by Unix custom; here it is skipped.
        if (dir.empty()) continue;
        fs::path candidate = fs::path(dir) / (is_windows(env.systeme) ? name + ".exe" : name);
        // Made absolute so that a relative PATH entry still leads to the tool when the child runs
        // in another working folder.
        if (est_executable(candidate)) return fs::absolute(candidate).string();
    }
    return std::nullopt;
}

std::vector<fs::path> dossiers_habituels(const Environnement& env) {
    switch (env.systeme) {
        case Systeme::MacOS:
            return {"/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin", env.home / "bin",
                    env.home / ".local" / "bin"};
        case Systeme::Windows: return {};
        case Systeme::Autre: break;
    }
    return {"/usr/local/bin", "/snap/bin", env.home / ".local" / "bin"};
}

std::string conseil(const Environnement& env) {
    if (is_macos(env.systeme)) {
        return "Installe-le avec Homebrew (brew install ffmpeg) puis relance l'installeur Ostravel, qui "
               "mémorisera son emplacement.";
    }
    return "Relance l'installeur Ostravel, qui peut le télécharger pour toi.";
}

}  // namespace

std::string find_tool(const std::string& name, const Environnement& env) {
    // For "ffmpeg" the variable is OSTRAVEL_FFMPEG. It wins over the other sources, but if it
    // names no ordinary file the search goes on without an error.
    if (auto explicit_path = env.non_vide("OSTRAVEL_" + en_majuscules(name));
        explicit_path && fichier_ordinaire(*explicit_path)) {
        return *explicit_path;
    }
    if (auto configured = depuis_fichier_support(name, env)) return *configured;
    fs::path installer_copy = paths::bundled_bin_dir(env) / (is_windows(env.systeme) ? name + ".exe" : name);
    if (fichier_ordinaire(installer_copy)) return installer_copy.string();
    if (auto on_path = depuis_chemin_de_recherche(name, env)) return *on_path;
    for (const auto& folder : dossiers_habituels(env)) {
        // No ".exe" is needed here, since the Windows list is empty.
        fs::path candidate = folder / name;
        if (est_executable(candidate)) return candidate.string();
    }
    throw FFmpegNotFoundError(name + " introuvable. " + conseil(env));
}

std::string find_tool(const std::string& name) { return find_tool(name, Environnement::courant()); }

RunResult run(const std::vector<std::string>& command, const RunOptions& options) {
    SpawnOptions spawn_options;
    spawn_options.pipe_stdin = options.input.has_value();
    spawn_options.pipe_stdout = options.capture_output;
    spawn_options.pipe_stderr = options.capture_output;
    spawn_options.new_process_group = options.new_process_group;
    spawn_options.working_dir = options.working_dir;
    spawn_options.extra_env = options.extra_env;
    ChildProcess child = ChildProcess::spawn(command, spawn_options);

    RunResult result;
    std::string stderr_pending;
    size_t input_written = 0;
    // With empty input there is nothing to send; closing at once lets the child see the end of its
    // input.
    if (options.input && options.input->empty()) child.close_stdin();
    const auto started = std::chrono::steady_clock::now();
    char buffer[65536];

    auto deliver_stderr_lines = [&](bool flush_all) {
        if (!options.on_stderr_line) return;
        size_t start = 0;
        // Carriage returns end a line too, as ffmpeg rewrites its progress line with them.
        // "frame=1\rframe=2\nfra" delivers "frame=1" and "frame=2" and keeps "fra" for the next
        // read; the empty piece inside "\r\n" is skipped.
        for (size_t nl; (nl = stderr_pending.find_first_of("\r\n", start)) != std::string::npos; start = nl + 1) {
            if (nl > start) options.on_stderr_line(std::string_view(stderr_pending).substr(start, nl - start));
        }
        stderr_pending.erase(0, start);
        if (flush_all && !stderr_pending.empty()) {
            options.on_stderr_line(stderr_pending);
            stderr_pending.clear();
        }
    };

    while (child.stdout_fd() >= 0 || child.stderr_fd() >= 0 || child.stdin_fd() >= 0) {
        // Checked before the timeout, so when both apply the result says stopped and not
        // timed_out.
        if (options.should_stop && options.should_stop()) {
            result.stopped = true;
            break;
        }
        if (options.timeout && std::chrono::steady_clock::now() - started > *options.timeout) {
            result.timed_out = true;
            break;
        }
        pollfd fds[3];
        int n = 0;
        // Closed pipes are left out of the array, so positions shift from turn to turn; -1 marks a
        // pipe that is not polled.
        int out_i = -1, err_i = -1, in_i = -1;
        if (child.stdout_fd() >= 0) {
            out_i = n;
            fds[n++] = {child.stdout_fd(), POLLIN, 0};
        }
        if (child.stderr_fd() >= 0) {
            err_i = n;
            fds[n++] = {child.stderr_fd(), POLLIN, 0};
        }
        if (child.stdin_fd() >= 0) {
            in_i = n;
            fds[n++] = {child.stdin_fd(), POLLOUT, 0};
        }
        // Waits at most 100 ms, so a silent child does not keep should_stop and the timeout from
        // being checked.
        int ready = ::poll(fds, n, 100);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) continue;
        // Any event leads to a read, hang-up included: data left in the pipe comes out first, and
        // the read of 0 that follows closes our end.
        if (out_i >= 0 && fds[out_i].revents) {
            ssize_t got = ::read(child.stdout_fd(), buffer, sizeof(buffer));
            if (got > 0) {
                std::string_view chunk(buffer, static_cast<size_t>(got));
                // The callback and the kept text are independent: decoder_pcm_avec takes the
                // chunks with keep_stdout off.
                if (options.on_stdout) options.on_stdout(chunk);
                if (options.keep_stdout) result.stdout_text.append(chunk);
            } else if (got == 0 || errno != EINTR) {
                child.close_stdout();
            }
        }
        if (err_i >= 0 && fds[err_i].revents) {
            ssize_t got = ::read(child.stderr_fd(), buffer, sizeof(buffer));
            if (got > 0) {
                std::string_view chunk(buffer, static_cast<size_t>(got));
                if (options.keep_stderr) result.stderr_text.append(chunk);
                if (options.on_stderr_line) {
                    stderr_pending.append(chunk);
                    deliver_stderr_lines(false);
                }
            } else if (got == 0 || errno != EINTR) {
                child.close_stderr();
            }
        }
        if (in_i >= 0 && fds[in_i].revents) {
            // The child has closed its input, so the rest is given up; this is not reported as an
            // error.
            if (fds[in_i].revents & (POLLERR | POLLHUP)) {
                child.close_stdin();
            } else {
                const std::string& input = *options.input;
                // A write may be partial: of 100000 bytes, if 65536 go out, the next turn sends
                // the remaining 34464.
                ssize_t put = ::write(child.stdin_fd(), input.data() + input_written, input.size() - input_written);
                if (put > 0) input_written += static_cast<size_t>(put);
                else if (errno != EINTR && errno != EAGAIN) child.close_stdin();
                // Closing is what tells the child that its input is complete; a program that reads
                // to the end would otherwise wait forever.
                if (input_written >= input.size()) child.close_stdin();
            }
        }
    }
    if (result.stopped || result.timed_out) {
        // Must come before the wait below, which could otherwise last as long as the child chooses
        // to run.
        child.kill_and_reap();
    }
    // Hands over a last line that came without a line ending.
    deliver_stderr_lines(true);
    result.returncode = child.wait();
    return result;
}

void cleanup_temp_file(const fs::path& path, int attempts, double delay_s) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::error_code ec;
        // The link itself is examined, so a dangling link still counts as something to remove.
        if (!fs::exists(fs::symlink_status(path, ec))) return;
        // remove answers false without an error when the file went away in between, which is as
        // good as removed.
        if (fs::remove(path, ec) || !ec) return;
        // Only refusals that may pass, such as a file still held by another process, are tried
        // again; other errors end the attempts quietly, as nothing is reported to the caller.
        if (ec != std::errc::permission_denied && ec != std::errc::operation_not_permitted &&
            ec != std::errc::device_or_resource_busy) {
            return;
        }
        // No pause after the last attempt: 3 attempts with a delay of 0.5 sleep twice, one second
        // in all.
        if (attempt + 1 < attempts) {
            std::this_thread::sleep_for(std::chrono::duration<double>(delay_s));
        }
    }
}

}  // namespace vireline::ostravel::fondation
