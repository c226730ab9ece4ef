#pragma once
// An advisory lock on a file shared by successive commands: one process at a time works on
// it. The lock is the system's record lock on a small file of the user's own folder in the
// temporary folder, named after the guarded file's folder (device and inode) and name: the
// guarded file may be replaced whole and its folder stays free of anything of ours. The
// lock goes with the process that held it, even when that process is killed. Record locks
// belong to the process: two holders in one process never wait for each other, and the
// first to end releases the process's lock.

#include <chrono>
#include <filesystem>
#include <functional>

namespace vireline::ostravel::fondation {

class VerrouFichier {
public:
    // Takes the lock of `garde` (whose folder must exist), waiting while another process holds
    // it: `en_attente` is called once when the wait starts. Raises std::runtime_error (French)
    // when the lock cannot be made or `attente_max` passed.
    VerrouFichier(const std::filesystem::path& garde, std::chrono::milliseconds attente_max,
                  const std::function<void()>& en_attente = {});
    ~VerrouFichier();
    VerrouFichier(const VerrouFichier&) = delete;
    VerrouFichier& operator=(const VerrouFichier&) = delete;

private:
    int fd_ = -1;
};

}  // namespace vireline::ostravel::fondation
