/*
 * Analyses clips in parallel by handing them one at a time to worker processes over pipes and
 * collecting one JSON line per result. The calling thread owns the workers and does all the
 * reading and writing in a poll loop; a worker receives its next clip when its previous result
 * arrives. Another thread can stop everything through a shared registry: it raises a flag, then
 * kills the process groups. A guard object ends and reaps the workers on every exit, and its lock
 * keeps the stopping thread from signalling process ids that it has already reaped.
 */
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
// thread only signals their groups, under `mutex_arret`, and only while they are not reaped.
struct AnalyseEnCours {
    std::atomic<bool> arret{false};
    std::mutex mutex_arret;
    std::vector<pid_t> groupes;
    // Set under the mutex once the guard has reaped the workers. From then on the system may reuse
    // their ids, so no group may be signalled.
    bool attendus = false;

    void tuer_travailleurs() {
        std::lock_guard lock(mutex_arret);
        if (attendus) return;
        // A negative id signals the whole group, so processes a worker started in its group die
        // with it.
        for (pid_t pgid : groupes) ::kill(-pgid, SIGKILL);
    }
};

class AnalysesEnCours {
public:
    void ajouter(const std::shared_ptr<AnalyseEnCours>& pool) {
        std::lock_guard lock(mutex_);
        analyses_.insert(pool);
    }
    void retirer(const std::shared_ptr<AnalyseEnCours>& pool) {
        std::lock_guard lock(mutex_);
        analyses_.erase(pool);
    }
    // Returns shared pointers so the caller can signal without holding the registry lock, and an
    // analysis that finishes meanwhile stays valid in memory.
    std::vector<std::shared_ptr<AnalyseEnCours>> copie() {
        std::lock_guard lock(mutex_);
        return {analyses_.begin(), analyses_.end()};
    }

private:
    std::mutex mutex_;
    std::set<std::shared_ptr<AnalyseEnCours>> analyses_;
};

AnalysesEnCours& analyses_en_cours() {
    static AnalysesEnCours instance;
    return instance;
}

struct Travailleur {
    ChildProcess processus;
    std::string sortie_en_attente;
    std::optional<size_t> clip_en_cours;  // index of the clip being analysed
};

// Sends "index length", a newline, then the raw path: index 3 and "/a/b.mov" give "3 8" and the 8
// path bytes. The length lets a path contain spaces or newlines. A pipe may take part of the
// request, hence the loop. The clip is recorded as in progress once everything is written; false
// means it was not assigned.
bool envoyer_clip(Travailleur& w, size_t index, const std::string& path) {
    std::string request = fmt::format("{} {}\n", index, path.size()) + path;
    size_t written = 0;
    while (written < request.size()) {
        ssize_t n = ::write(w.processus.stdin_fd(), request.data() + written, request.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    w.clip_en_cours = index;
    return true;
}

// Removes the pool from the active set, kills and reaps its workers, on every way out.
class GardeAnalyse {
public:
    GardeAnalyse(std::shared_ptr<AnalyseEnCours> pool, std::vector<Travailleur>& workers)
        : analyse_(std::move(pool)), travailleurs_(workers) {}
    void finie_normalement() { normal_ = true; }
    ~GardeAnalyse() {
        // Unregistering comes first so that later stops do not find this analysis. A stop that
        // already copied the pointer is handled by the mutex and the reaped mark.
        analyses_en_cours().retirer(analyse_);
        // Must stay outside the block below: it takes the same mutex, which is not recursive.
        if (!normal_) analyse_->tuer_travailleurs();
        {
            std::lock_guard lock(analyse_->mutex_arret);
            for (auto& w : travailleurs_) {
                w.processus.close_stdin();
                if (!normal_) w.processus.kill_and_reap();
                else w.processus.wait();
            }
            analyse_->attendus = true;
        }
    }

private:
    std::shared_ptr<AnalyseEnCours> analyse_;
    std::vector<Travailleur>& travailleurs_;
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
    const fs::path program = options.programme_travailleur.empty() ? ostravel::fondation::current_executable()
                                                                   : options.programme_travailleur;
    const std::string parent_pid = std::to_string(::getpid());
    // At least one worker, and no more than there are files: 0 requested for 5 files gives 1, and
    // 8 for 3 files gives 3.
    const size_t worker_count = std::min<size_t>(static_cast<size_t>(std::max(1, workers)), files.size());

    auto pool = std::make_shared<AnalyseEnCours>();
    std::vector<Travailleur> pool_workers;
    pool_workers.reserve(worker_count);
    // Declared after the vector it refers to, so it is destroyed first, and before the spawning,
    // so workers already started are cleaned up if a later spawn throws.
    GardeAnalyse guard(pool, pool_workers);
    {
        ostravel::fondation::SpawnOptions spawn;
        spawn.pipe_stdin = true;
        spawn.pipe_stdout = true;
        spawn.pipe_stderr = false;
        // A group of its own makes the worker's process id usable as the group id recorded below.
        spawn.new_process_group = true;
        std::lock_guard lock(pool->mutex_arret);
        for (size_t i = 0; i < worker_count; ++i) {
            pool_workers.push_back(Travailleur{
                ChildProcess::spawn({program.string(), DRAPEAU_TRAVAILLEUR, parent_pid}, spawn), {}, std::nullopt});
            pool->groupes.push_back(pool_workers.back().processus.pid());
        }
    }
    analyses_en_cours().ajouter(pool);

    size_t next = 0;
    // Gives each worker a first clip. The index advances after a successful send, so a clip that
    // could not be sent is offered to the next worker.
    for (auto& w : pool_workers) {
        if (next < files.size() && envoyer_clip(w, next, files[next])) ++next;
    }
    const int total = static_cast<int>(files.size());
    int done = 0;
    char buffer[65536];
    while (done < total) {
        if (pool->arret) throw AnalyseInterrompue();
        std::vector<pollfd> fds;
        std::vector<size_t> owners;
        for (size_t i = 0; i < pool_workers.size(); ++i) {
            if (pool_workers[i].processus.stdout_fd() >= 0) {
                fds.push_back({pool_workers[i].processus.stdout_fd(), POLLIN, 0});
                owners.push_back(i);
            }
        }
        if (fds.empty()) break;
        // The half-second limit bounds how long a stop request can go unseen while no worker
        // writes anything.
        int ready = ::poll(fds.data(), fds.size(), 500);
        if (ready < 0 && errno != EINTR) throw std::runtime_error("poll a échoué pendant l'analyse");
        if (ready <= 0) continue;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!fds[k].revents) continue;
            Travailleur& w = pool_workers[owners[k]];
            ssize_t got = ::read(w.processus.stdout_fd(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                w.processus.close_stdout();
                // Killed workers also show up as end of output. Testing the flag first reports a
                // requested stop as such instead of as a crash.
                if (pool->arret) throw AnalyseInterrompue();
                // End of output is normal for an idle worker, but with a clip in progress its
                // result is lost and the whole analysis fails.
                if (w.clip_en_cours) {
                    int status = w.processus.wait();
                    throw std::runtime_error(
                        fmt::format("Un processus d'analyse s'est arrêté de façon inattendue (statut {}) sur {}.",
                                    status, files[*w.clip_en_cours]));
                }
                continue;
            }
            w.sortie_en_attente.append(buffer, static_cast<size_t>(got));
            // One read may hold several lines or part of one; the incomplete tail waits in the
            // worker's buffer for the next read.
            for (size_t nl; (nl = w.sortie_en_attente.find('\n')) != std::string::npos;) {
                std::string line = w.sortie_en_attente.substr(0, nl);
                w.sortie_en_attente.erase(0, nl + 1);
                nlohmann::json j = nlohmann::json::parse(line);
                const size_t index = j.at("index").get<size_t>();
                LigneAnalyse row = ligne_de_json(j);
                // The path comes from the caller's list, not from the worker's answer; an index
                // out of range throws.
                row.path = files.at(index);
                w.clip_en_cours.reset();
                if (next < files.size()) {
                    if (envoyer_clip(w, next, files[next])) ++next;
                } else {
                    // No clip is left to hand out, so closing the input tells this worker that no
                    // more requests will come.
                    w.processus.close_stdin();
                }
                ++done;
                const double elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                // Average time per finished clip times the clips left: 4 of 10 done in 60 s gives
                // 15 × 6 = 90 s. The count was just raised, so it is never zero here.
                const double left = elapsed / done * (total - done);
                console << ligne_console(done, total, row, left) << std::endl;
                rows.push_back(std::move(row));
                if (progress) progress(done, total, left, rows.back().path);
            }
        }
    }
    // A stop that arrives with the last results still discards them.
    if (pool->arret) throw AnalyseInterrompue();
    guard.finie_normalement();
    // Rows were added in order of completion, which varies from run to run.
    trier_lignes(rows);
    return rows;
}

void arreter_analyses() {
    for (const auto& pool : analyses_en_cours().copie()) {
        // The flag goes up before the kill, so the analysing thread already sees it when the pipes
        // close.
        pool->arret = true;
        pool->tuer_travailleurs();
    }
}

int workers_par_defaut_fenetre() {
    unsigned n = std::thread::hardware_concurrency();
    // Zero means the number of cores is unknown. Otherwise it is capped, so 16 cores give 8
    // workers.
    if (n == 0) return 4;
    return static_cast<int>(std::clamp(n, 1u, 8u));
}

}  // namespace vireline::derush
