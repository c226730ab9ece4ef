/*
 * Makes successive commands take turns on a file by locking a small stand-by file in a per-user
 * temporary folder. The constructor derives that file's path from the guarded one, opens it, then
 * polls for a write lock until it succeeds or the deadline passes. The open descriptor carries the
 * lock from then on, and the destructor closes it.
 */
#include "ostravel/fondation/verrou_fichier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

namespace vireline::ostravel::fondation {

namespace fs = std::filesystem;

namespace {

struct flock verrou_entier(short type) {
    struct flock f {};
    f.l_type = type;
    f.l_whence = SEEK_SET;
    f.l_start = 0;
    f.l_len = 0;  // the whole file
    return f;
}

// FNV-1a: a short, stable name for any file name.
std::uint64_t empreinte(const std::string& texte) {
    std::uint64_t h = 14695981039346656037ull;
    // Bytes go in as unsigned char: 0xE9 must count as 233, since a negative char would
    // sign-extend over the high bits. The product wraps modulo 2^64.
    for (unsigned char c : texte) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Relative or linked spellings of one folder give the same device and inode, hence the same lock.
// A bare file name is taken in the current folder.
fs::path verrou_fichier_de(const fs::path& garde) {
    const fs::path dossier_garde = garde.parent_path().empty() ? fs::path(".") : garde.parent_path();
    struct stat info {};
    if (::stat(dossier_garde.c_str(), &info) != 0)
        throw std::runtime_error(fmt::format("dossier inaccessible ({})", std::strerror(errno)));
    const fs::path dossier = fs::temp_directory_path() / fmt::format("vireline-verrous-{}", ::getuid());
    if (::mkdir(dossier.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error(fmt::format("dossier des verrous impossible à créer ({})", std::strerror(errno)));
    // Someone else's folder (or a link) in the shared temporary folder is never used.
    struct stat propre {};
    if (::lstat(dossier.c_str(), &propre) != 0 || !S_ISDIR(propre.st_mode) || propre.st_uid != ::getuid())
        throw std::runtime_error("dossier des verrous d'un autre utilisateur : " + dossier.string());
    return dossier / fmt::format("{:x}-{:x}-{:016x}", static_cast<std::uint64_t>(info.st_dev),
                                 static_cast<std::uint64_t>(info.st_ino), empreinte(garde.filename().string()));
}

}  // namespace

VerrouFichier::VerrouFichier(const fs::path& garde, std::chrono::milliseconds attente_max,
                             const std::function<void()>& en_attente) {
    const fs::path fichier_verrou = verrou_fichier_de(garde);
    // A write lock needs a descriptor open for writing. Without O_EXCL, later commands open the
    // same file and so meet on the same lock.
    fd_ = ::open(fichier_verrou.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        throw std::runtime_error(
            fmt::format("verrou impossible à ouvrir ({}) : {}", std::strerror(errno), fichier_verrou.string()));
    const auto limite = std::chrono::steady_clock::now() + attente_max;
    bool attente_annoncee = false;
    for (;;) {
        struct flock f = verrou_entier(F_WRLCK);
        if (::fcntl(fd_, F_SETLK, &f) == 0) return;
        // Saved at once, because close and the formatting below may change errno.
        const int erreur = errno;
        if (erreur == EINTR) continue;
        // Both codes mean that another process holds the lock; anything else ends the wait. A
        // throwing constructor never runs the destructor, so the descriptor is closed by hand.
        if (erreur != EACCES && erreur != EAGAIN) {
            ::close(fd_);
            throw std::runtime_error(
                fmt::format("verrou impossible à poser ({}) : {}", std::strerror(erreur), fichier_verrou.string()));
        }
        // Checked after the attempt, so a zero attente_max still tries once.
        if (std::chrono::steady_clock::now() >= limite) {
            ::close(fd_);
            throw std::runtime_error(
                fmt::format("occupé par une autre commande depuis plus de {} s : relance quand elle aura fini",
                            std::chrono::duration_cast<std::chrono::seconds>(attente_max).count()));
        }
        if (!attente_annoncee && en_attente) en_attente();
        attente_annoncee = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

VerrouFichier::~VerrouFichier() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the process's lock
}

}  // namespace vireline::ostravel::fondation
