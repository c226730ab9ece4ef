#include "derush/analyse.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "derush/travailleur.h"
#include "ostravel/fondation/processus.h"

namespace vireline::derush {

namespace fs = std::filesystem;
using ostravel::fondation::ChildProcess;

namespace {

// One running analysis. Its worker processes are owned by the analysing thread; the stopping
// thread only signals their groups, under `kill_mutex`, and only while they are not reaped.
struct Pool {
    std::atomic<bool> stop{false};
    std::mutex kill_mutex;
    std::vector<pid_t> group_ids;
    bool reaped = false;

    void kill_workers() {
        std::lock_guard lock(kill_mutex);
        if (reaped) return;
        for (pid_t pgid : group_ids) ::kill(-pgid, SIGKILL);
    }
};

class ActiveAnalyses {
public:
    void add(const std::shared_ptr<Pool>& pool) {
        std::lock_guard lock(mutex_);
        pools_.insert(pool);
    }
    void remove(const std::shared_ptr<Pool>& pool) {
        std::lock_guard lock(mutex_);
        pools_.erase(pool);
    }
    std::vector<std::shared_ptr<Pool>> snapshot() {
        std::lock_guard lock(mutex_);
        return {pools_.begin(), pools_.end()};
    }

private:
    std::mutex mutex_;
    std::set<std::shared_ptr<Pool>> pools_;
};

ActiveAnalyses& active_analyses() {
    static ActiveAnalyses instance;
    return instance;
}

struct Worker {
    ChildProcess process;
    std::string pending_output;
    std::optional<size_t> current;  // index of the clip being analysed
};

bool send_clip(Worker& w, size_t index, const std::string& path) {
    std::string request = fmt::format("{} {}\n", index, path.size()) + path;
    size_t written = 0;
    while (written < request.size()) {
        ssize_t n = ::write(w.process.stdin_fd(), request.data() + written, request.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    w.current = index;
    return true;
}

// Removes the pool from the active set, kills and reaps its workers, on every way out.
class PoolGuard {
public:
    PoolGuard(std::shared_ptr<Pool> pool, std::vector<Worker>& workers) : pool_(std::move(pool)), workers_(workers) {}
    void finished_normally() { normal_ = true; }
    ~PoolGuard() {
        active_analyses().remove(pool_);
        if (!normal_) pool_->kill_workers();
        {
            std::lock_guard lock(pool_->kill_mutex);
            for (auto& w : workers_) {
                w.process.close_stdin();
                if (!normal_) w.process.kill_and_reap();
                else w.process.wait();
            }
            pool_->reaped = true;
        }
    }

private:
    std::shared_ptr<Pool> pool_;
    std::vector<Worker>& workers_;
    bool normal_ = false;
};

}  // namespace

std::string ligne_console(int done, int total, const LigneAnalyse& row, double left_s) {
    const std::string name = fs::path(row.path).filename().string();
    return fmt::format("[{:>4}/{}] {:<16} score={:.3f}  {}{}   (reste ~{:.0f} min)", done, total, name, row.composite,
                       row.category, row.error.empty() ? "" : "  ERREUR", left_s / 60.0);
}

std::vector<LigneAnalyse> analyze_all(const std::vector<std::string>& files, int workers,
                                      const ProgressionAnalyse& progress, const OptionsAnalyse& options) {
    std::vector<LigneAnalyse> rows;
    if (files.empty()) return rows;
    const auto started = std::chrono::steady_clock::now();
    std::ostream& console = options.console ? *options.console : std::cout;
    const fs::path program =
        options.worker_program.empty() ? ostravel::fondation::current_executable() : options.worker_program;
    const std::string parent_pid = std::to_string(::getpid());
    const size_t worker_count = std::min<size_t>(static_cast<size_t>(std::max(1, workers)), files.size());

    auto pool = std::make_shared<Pool>();
    std::vector<Worker> pool_workers;
    pool_workers.reserve(worker_count);
    PoolGuard guard(pool, pool_workers);
    {
        ostravel::fondation::SpawnOptions spawn;
        spawn.pipe_stdin = true;
        spawn.pipe_stdout = true;
        spawn.pipe_stderr = false;
        spawn.new_process_group = true;
        std::lock_guard lock(pool->kill_mutex);
        for (size_t i = 0; i < worker_count; ++i) {
            pool_workers.push_back(
                Worker{ChildProcess::spawn({program.string(), WORKER_FLAG, parent_pid}, spawn), {}, std::nullopt});
            pool->group_ids.push_back(pool_workers.back().process.pid());
        }
    }
    active_analyses().add(pool);

    size_t next = 0;
    for (auto& w : pool_workers) {
        if (next < files.size() && send_clip(w, next, files[next])) ++next;
    }
    const int total = static_cast<int>(files.size());
    int done = 0;
    char buffer[65536];
    while (done < total) {
        if (pool->stop) throw AnalyseInterrompue();
        std::vector<pollfd> fds;
        std::vector<size_t> owners;
        for (size_t i = 0; i < pool_workers.size(); ++i) {
            if (pool_workers[i].process.stdout_fd() >= 0) {
                fds.push_back({pool_workers[i].process.stdout_fd(), POLLIN, 0});
                owners.push_back(i);
            }
        }
        if (fds.empty()) break;
        int ready = ::poll(fds.data(), fds.size(), 500);
        if (ready < 0 && errno != EINTR) throw std::runtime_error("poll a échoué pendant l'analyse");
        if (ready <= 0) continue;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!fds[k].revents) continue;
            Worker& w = pool_workers[owners[k]];
            ssize_t got = ::read(w.process.stdout_fd(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                w.process.close_stdout();
                if (pool->stop) throw AnalyseInterrompue();
                if (w.current) {
                    int status = w.process.wait();
                    throw std::runtime_error(
                        fmt::format("Un processus d'analyse s'est arrêté de façon inattendue (statut {}) sur {}.",
                                    status, files[*w.current]));
                }
                continue;
            }
            w.pending_output.append(buffer, static_cast<size_t>(got));
            for (size_t nl; (nl = w.pending_output.find('\n')) != std::string::npos;) {
                std::string line = w.pending_output.substr(0, nl);
                w.pending_output.erase(0, nl + 1);
                nlohmann::json j = nlohmann::json::parse(line);
                const size_t index = j.at("index").get<size_t>();
                LigneAnalyse row = ligne_from_json(j);
                row.path = files.at(index);
                w.current.reset();
                if (next < files.size()) {
                    if (send_clip(w, next, files[next])) ++next;
                } else {
                    w.process.close_stdin();
                }
                ++done;
                const double elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                const double left = elapsed / done * (total - done);
                console << ligne_console(done, total, row, left) << std::endl;
                rows.push_back(std::move(row));
                if (progress) progress(done, total, left, rows.back().path);
            }
        }
    }
    if (pool->stop) throw AnalyseInterrompue();
    guard.finished_normally();
    trier_lignes(rows);
    return rows;
}

void arreter_analyses() {
    for (const auto& pool : active_analyses().snapshot()) {
        pool->stop = true;
        pool->kill_workers();
    }
}

int workers_par_defaut_fenetre() {
    unsigned n = std::thread::hardware_concurrency();
    if (n == 0) return 4;
    return static_cast<int>(std::clamp(n, 1u, 8u));
}

}  // namespace vireline::derush
