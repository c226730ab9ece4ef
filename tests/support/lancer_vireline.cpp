/*
 * Runs the vireline executable with a chosen HOME and extra environment, and gives back its exit
 * code and output. The plain run hands the command to the shared `run` helper; the measured run
 * forks by itself, sends the child's output to files in a temporary folder and polls `wait4`,
 * which also reports the memory used. Both give the program 120 seconds.
 */
#include "support/lancer_vireline.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace vireline::test {

ostravel::fondation::RunResult lancer_vireline(const std::vector<std::string>& args, const std::filesystem::path& home,
                                               std::map<std::string, std::string> env) {
    std::vector<std::string> command = {vireline_exe().string()};
    command.insert(command.end(), args.begin(), args.end());
    ostravel::fondation::RunOptions options;
    // Set after the caller's values, so `home` wins over a HOME passed in `env`.
    env["HOME"] = home.string();
    options.extra_env = std::move(env);
    options.timeout = std::chrono::seconds(120);
    return ostravel::fondation::run(command, options);
}

ExecutionMesuree lancer_vireline_mesure(const std::vector<std::string>& args, const std::filesystem::path& home,
                                        std::map<std::string, std::string> env) {
    // fork and wait4: the child's own peak memory, which RUSAGE_CHILDREN mixes with others'.
    TempDir sorties("vireline_mesure_");
    const std::string sortie = (sorties / "sortie").string(), erreurs = (sorties / "erreurs").string();
    std::vector<std::string> mots = {vireline_exe().string()};
    mots.insert(mots.end(), args.begin(), args.end());
    env["HOME"] = home.string();
    std::vector<char*> argv;
    // These pointers aim into the strings of `mots`, which must not change until the child has
    // been started.
    for (auto& m : mots) argv.push_back(m.data());
    argv.push_back(nullptr);
    // Everything the child needs is made before fork: after it, only system calls.
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // An inherited variable is kept only when `env` does not redefine it: "HOME=/root" gives
        // the key "HOME", already in `env`, so it is dropped and the child sees a single HOME.
        if (!env.count(v.substr(0, v.find('=')))) variables.push_back(v);
    }
    for (const auto& [cle, valeur] : env) variables.push_back(cle + "=" + valeur);
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    const auto debut = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork impossible");
    if (pid == 0) {
        const int out = ::open(sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int rien = ::open("/dev/null", O_RDONLY);
        // `_exit` leaves without running the exit handlers or flushing the stdio buffers copied
        // from the test process.
        if (out < 0 || err < 0 || rien < 0) ::_exit(127);
        ::dup2(rien, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ExecutionMesuree r;
    int statut = 0;
    struct rusage usage {};
    for (;;) {
        const pid_t fini = ::wait4(pid, &statut, WNOHANG, &usage);
        if (fini == pid) break;
        // Killing does not leave the loop: a later `wait4` must still reap the child and fill
        // `statut` and `usage`.
        if (std::chrono::steady_clock::now() - debut > std::chrono::seconds(120)) ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.duree_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    // An exit with status 3 gives 3; a child killed by SIGKILL gives -9.
    r.code = WIFEXITED(statut) ? WEXITSTATUS(statut) : -WTERMSIG(statut);
    // Linux reports `ru_maxrss` in kibibytes: 204800 becomes 200, and the remainder is dropped.
    r.memoire_max_mo = usage.ru_maxrss / 1024;
    r.sortie = read_file(sortie);
    r.erreurs = read_file(erreurs);
    return r;
}

}  // namespace vireline::test
