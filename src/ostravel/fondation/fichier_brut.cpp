/*
 * Wraps a POSIX descriptor that is closed exactly once, by its owner. Reads name their position
 * and leave the descriptor's own offset alone, while writes go on from that offset, so ecrire()
 * and copier_depuis() can be mixed and their output follows in call order. Both loop over partial
 * transfers and interrupted calls, and a system failure becomes an exception carrying the path and
 * the errno text.
 */
#include "ostravel/fondation/fichier_brut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vireline::ostravel::fondation {

namespace {

// Must follow the failed call directly: the reason is read from errno, which a later system call
// could change.
[[noreturn]] void echec(const std::string& quoi, const std::filesystem::path& chemin) {
    throw std::runtime_error(quoi + " " + chemin.string() + " : " + std::strerror(errno));
}

}  // namespace

FichierBrut FichierBrut::lire(const std::filesystem::path& chemin) {
    int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) echec("Impossible d'ouvrir", chemin);
    return FichierBrut(fd, chemin);
}

FichierBrut FichierBrut::creer(const std::filesystem::path& chemin) {
    int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) echec("Impossible de créer", chemin);
    return FichierBrut(fd, chemin);
}

// Leaves -1 in the moved-from object, which its destructor takes as nothing to close.
FichierBrut::FichierBrut(FichierBrut&& autre) noexcept
    : fd_(std::exchange(autre.fd_, -1)), chemin_(std::move(autre.chemin_)) {}

FichierBrut& FichierBrut::operator=(FichierBrut&& autre) noexcept {
    // Without this test, moving an object onto itself would close the descriptor it is about to
    // keep.
    if (this != &autre) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(autre.fd_, -1);
        chemin_ = std::move(autre.chemin_);
    }
    return *this;
}

FichierBrut::~FichierBrut() {
    // A close error is dropped here, since a destructor must not throw; call fermer() first to
    // hear of it.
    if (fd_ >= 0) ::close(fd_);
}

std::uint64_t FichierBrut::taille() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) echec("Impossible de lire la taille de", chemin_);
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t FichierBrut::lire_a(std::uint64_t position, char* dest, std::size_t n) const {
    std::size_t lus = 0;
    while (lus < n) {
        // pread may give less than asked before the end, so each turn asks for the rest just after
        // what has arrived. Only a return of 0 means the end of the file.
        ssize_t r = ::pread(fd_, dest + lus, n - lus, static_cast<off_t>(position + lus));
        if (r < 0) {
            if (errno == EINTR) continue;
            echec("Erreur de lecture dans", chemin_);
        }
        if (r == 0) break;
        lus += static_cast<std::size_t>(r);
    }
    return lus;
}

void FichierBrut::ecrire(const char* source, std::size_t n) {
    std::size_t ecrits = 0;
    while (ecrits < n) {
        ssize_t r = ::write(fd_, source + ecrits, n - ecrits);
        if (r < 0) {
            if (errno == EINTR) continue;
            echec("Erreur d'écriture dans", chemin_);
        }
        ecrits += static_cast<std::size_t>(r);
    }
}

std::uint64_t FichierBrut::copier_depuis(const FichierBrut& source, std::uint64_t position, std::uint64_t n,
                                         std::uint64_t piece) {
    std::uint64_t copies = 0;
#ifdef __linux__
    bool noyau = true;
#else
    bool noyau = false;
#endif
    // The buffer stays empty as long as the kernel does the copying, and is allocated only on
    // falling back to reads and writes.
    std::vector<char> tampon(noyau ? 0 : static_cast<std::size_t>(piece));
    while (copies < n) {
        // With n = 10 and piece = 4, the turns ask for 4, 4, then 2 bytes.
        const std::size_t voulu = static_cast<std::size_t>(std::min(piece, n - copies));
#ifdef __linux__
        if (noyau) {
            off_t depuis = static_cast<off_t>(position + copies);
            // The source offset is passed by address, so its descriptor does not move; the null
            // one makes the kernel write at this file's current offset and advance it, just as
            // ecrire() does.
            ssize_t r = ::copy_file_range(source.fd_, &depuis, fd_, nullptr, voulu, 0);
            if (r > 0) {
                copies += static_cast<std::uint64_t>(r);
                continue;
            }
            if (r == 0) break;  // end of the source
            if (errno == EINTR) continue;
            // Not supported between these files (other file systems, old kernels): copy by hand.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
                echec("Erreur de copie vers", chemin_);
            // Stays false for the rest of the call. Bytes already copied remain counted, so the
            // manual copy resumes at position + copies.
            noyau = false;
            tampon.resize(static_cast<std::size_t>(piece));
        }
#endif
        std::size_t lus = source.lire_a(position + copies, tampon.data(), voulu);
        ecrire(tampon.data(), lus);
        copies += lus;
        if (lus < voulu) break;
    }
    return copies;
}

void FichierBrut::fermer() {
    if (fd_ < 0) return;
    // Forgotten before closing: if close fails and this throws, the destructor will not close the
    // same number again.
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) echec("Erreur à la fermeture de", chemin_);
}

std::string lire_debut(const std::filesystem::path& chemin, std::uint64_t n) {
    FichierBrut f = FichierBrut::lire(chemin);
    // Bounded by the real size, so a huge n on a small file does not allocate n bytes.
    const std::uint64_t voulu = std::min(n, f.taille());
    std::string octets(static_cast<std::size_t>(voulu), '\0');
    octets.resize(f.lire_a(0, octets.data(), octets.size()));
    return octets;
}

}  // namespace vireline::ostravel::fondation
