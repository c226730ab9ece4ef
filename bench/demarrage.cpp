// Start-up of the executable in the commands that open no window: `vireline --help`, an
// analysis worker that is given no clip (it starts, reads end of input and stops) and
// `vireline --outil version`. Each is run several times; the median wall time and the largest
// resident memory are printed beside the budget (50 ms, 20 MB) and, when another executable
// is given (a build from before a change), as a ratio against it measured in the same run.
//
//   bench_demarrage [runs=15] [VIRELINE_AVANT]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "charge_machine.h"
#include "derush/travailleur.h"

namespace {

struct Mesure {
    double median_s = 0;
    long max_rss_kib = 0;
};

// One run: the child's wall time and its peak resident memory (wait4's rusage).
bool lancer(const std::vector<std::string>& argv, double& secondes, long& rss_kib) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int nul = ::open("/dev/null", O_RDWR);
        ::dup2(nul, 0);
        ::dup2(nul, 1);
        ::dup2(nul, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return false;
    secondes = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rss_kib = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Mesure mesurer(const std::vector<std::string>& argv, int runs) {
    std::vector<double> temps;
    Mesure m;
    for (int i = 0; i < runs; ++i) {
        double s = 0;
        long rss = 0;
        if (!lancer(argv, s, rss)) {
            std::fprintf(stderr, "échec de %s %s\n", argv[0].c_str(), argv.size() > 1 ? argv[1].c_str() : "");
            std::exit(1);
        }
        temps.push_back(s);
        m.max_rss_kib = std::max(m.max_rss_kib, rss);
    }
    std::sort(temps.begin(), temps.end());
    m.median_s = temps[temps.size() / 2];
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string avant = argc > 2 ? argv[2] : "";
    const std::string parent = std::to_string(::getpid());
    struct Commande {
        const char* nom;
        std::vector<std::string> args;
    };
    const std::vector<Commande> commandes = {
        {"--help", {"--help"}},
        {"travailleur d'analyse", {vireline::derush::DRAPEAU_TRAVAILLEUR, parent}},
        {"--outil version", {"--outil", "version"}},
    };
    constexpr double BUDGET_S = 0.050;
    constexpr long BUDGET_KIB = 20 * 1024;
    std::printf("démarrage de %s (%d lancements, médiane du temps, mémoire résidente maximale)\n", VIRELINE_EXE, runs);
    std::printf("charge de la machine : %s\n", charge_machine().c_str());
    bool dans_budget = true;
    for (const auto& c : commandes) {
        std::vector<std::string> argv_apres = {VIRELINE_EXE};
        argv_apres.insert(argv_apres.end(), c.args.begin(), c.args.end());
        const Mesure apres = mesurer(argv_apres, runs);
        std::printf("  %-22s %7.1f ms  %7.1f Mo  (budget 50 ms, 20 Mo : %.2f × et %.2f ×)\n", c.nom,
                    apres.median_s * 1e3, apres.max_rss_kib / 1024.0, apres.median_s / BUDGET_S,
                    static_cast<double>(apres.max_rss_kib) / BUDGET_KIB);
        dans_budget = dans_budget && apres.median_s <= BUDGET_S && apres.max_rss_kib <= BUDGET_KIB;
        if (!avant.empty()) {
            std::vector<std::string> argv_avant = {avant};
            argv_avant.insert(argv_avant.end(), c.args.begin(), c.args.end());
            const Mesure m = mesurer(argv_avant, runs);
            std::printf("  %-22s %7.1f ms  %7.1f Mo  avant ; rapport après/avant : temps %.2f, mémoire %.2f\n", "",
                        m.median_s * 1e3, m.max_rss_kib / 1024.0, apres.median_s / m.median_s,
                        static_cast<double>(apres.max_rss_kib) / m.max_rss_kib);
        }
    }
    std::printf("dans le budget : %s\n", dans_budget ? "oui" : "non");
    return 0;
}
