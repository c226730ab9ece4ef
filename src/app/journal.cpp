#include "app/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>

#include "ostravel/fondation/paths.h"

namespace vireline::app {

namespace fs = std::filesystem;

fs::path _log_path(const ostravel::fondation::Environnement& env) {
    return ostravel::fondation::paths::journal_path(env);
}
fs::path _log_path() { return _log_path(ostravel::fondation::Environnement::courant()); }

bool sortie_utilisable(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (S_ISCHR(st.st_mode)) {
        struct stat null_st {};
        if (::stat("/dev/null", &null_st) == 0 && st.st_rdev == null_st.st_rdev) return false;
    }
    return true;
}

std::string banniere_demarrage() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string("=== ") + stamp + " — démarrage ===";
}

void ouvrir_journal(const fs::path& journal) {
    std::error_code ec;
    fs::create_directories(journal.parent_path(), ec);
    int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (!sortie_utilisable(STDOUT_FILENO)) ::dup2(fd, STDOUT_FILENO);
        if (!sortie_utilisable(STDERR_FILENO)) ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    // One line at a time, so the journal is readable even after a crash.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    // On the error output: the standard output may carry a command's answer (tempo, JSON)
    // that a script reads from its first line.
    std::cerr << "\n" << banniere_demarrage() << std::endl;
}

}  // namespace vireline::app
