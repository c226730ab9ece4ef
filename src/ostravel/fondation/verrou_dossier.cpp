/*
 * Takes a non-blocking exclusive flock on a folder's own descriptor and keeps it while the owning
 * object lives. essayer opens the folder, wraps the descriptor in an object, then asks for the
 * lock. A move hands over the descriptor and the lock with it; -1 marks an object that owns
 * nothing, so its destructor closes nothing.
 */
#include "ostravel/fondation/verrou_dossier.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace vireline::ostravel::fondation {

std::optional<VerrouDossier> VerrouDossier::essayer(const std::filesystem::path& dossier) {
    const int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("Impossible d'ouvrir le dossier " + dossier.string() + " : " + std::strerror(errno));
    }
    // The object owns fd before flock is tried, so the empty return and the throw below both close
    // it.
    VerrouDossier verrou(fd);
    int resultat;
    do {
        resultat = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (resultat != 0 && errno == EINTR);
    if (resultat != 0) {
        if (errno == EWOULDBLOCK) return std::nullopt;
        throw std::runtime_error("Impossible de réserver le dossier " + dossier.string() + " : " +
                                 std::strerror(errno));
    }
    return verrou;
}

VerrouDossier::VerrouDossier(VerrouDossier&& autre) noexcept : fd_(std::exchange(autre.fd_, -1)) {}

VerrouDossier& VerrouDossier::operator=(VerrouDossier&& autre) noexcept {
    if (this != &autre) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(autre.fd_, -1);
    }
    return *this;
}

VerrouDossier::~VerrouDossier() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace vireline::ostravel::fondation
