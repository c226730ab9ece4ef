/*
 * Writes a file under a temporary name and gives it its real name in a last step. An object is
 * used once: create it, append as often as needed, then call one of the placing methods, which
 * flush and close before renaming. The descriptor tells whether writing is still possible, and
 * place_ tells the destructor whether the temporary name still has to be removed.
 */
#include "ostravel/fondation/ecriture_atomique.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ostravel/fondation/deplacement_sur.h"

namespace vireline::ostravel::fondation {

namespace fs = std::filesystem;

namespace {

std::runtime_error echec_ecriture(const fs::path& cible, int err) {
    return std::runtime_error("Impossible d'écrire " + cible.string() + " : " + std::strerror(err));
}

}  // namespace

EcritureAtomique::EcritureAtomique(fs::path cible) : cible_(std::move(cible)) {
    for (int essai = 0; fd_ < 0; ++essai) {
        temporaire_ = nom_temporaire_voisin(cible_, essai);
        fd_ = ::open(temporaire_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only a name clash is worth another attempt. When this throws, no file was created, and
        // the destructor does not run for an object left unbuilt.
        if (fd_ < 0 && (errno != EEXIST || essai >= 100)) throw echec_ecriture(cible_, errno);
    }
}

EcritureAtomique::~EcritureAtomique() {
    if (!place_) abandonner();
}

void EcritureAtomique::abandonner() noexcept {
    if (fd_ >= 0) ::close(fd_);
    // After a refused placement the destructor comes through here again; the -1 keeps it from
    // closing a descriptor number that may by then belong to another file.
    fd_ = -1;
    ::unlink(temporaire_.c_str());
}

void EcritureAtomique::ecrire(std::string_view octets) {
    if (fd_ < 0) throw std::logic_error("EcritureAtomique : fichier déjà fermé");
    while (!octets.empty()) {
        const ssize_t n = ::write(fd_, octets.data(), octets.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written sets no errno, so EIO stands in for it.
        if (n <= 0) throw echec_ecriture(cible_, n < 0 ? errno : EIO);
        octets.remove_prefix(static_cast<std::size_t>(n));
    }
}

void EcritureAtomique::terminer_ecriture() {
    if (fd_ < 0) throw std::logic_error("EcritureAtomique : fichier déjà fermé");
    // The data reach the disk before the name does: a power cut after the rename cannot
    // leave an empty file under the target's name.
    if (::fsync(fd_) != 0) throw echec_ecriture(cible_, errno);
    // The member is cleared before close, so a failing close is not followed by a second one from
    // the destructor.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw echec_ecriture(cible_, errno);
}

void EcritureAtomique::remplacer() {
    terminer_ecriture();
    if (::rename(temporaire_.c_str(), cible_.c_str()) != 0) throw echec_ecriture(cible_, errno);
    // From here the temporary name is gone, and the destructor must leave it alone.
    place_ = true;
    synchroniser_dossier(cible_.parent_path());
}

bool EcritureAtomique::placer_sans_ecraser() {
    terminer_ecriture();
    if (renommer_sans_ecraser(temporaire_, cible_) == ResultatDeplacement::DestinationOccupee) {
        abandonner();
        return false;
    }
    place_ = true;
    synchroniser_dossier(cible_.parent_path());
    return true;
}

fs::path EcritureAtomique::placer_sous_nom_libre() {
    terminer_ecriture();
    // A refused rename leaves the temporary file as it was, so the same file is offered to the
    // next number.
    const fs::path place = placer_sous_nom_libre_par(cible_.parent_path(), cible_.filename(), [&](const fs::path& nom) {
        return renommer_sans_ecraser(temporaire_, nom) == ResultatDeplacement::Deplace;
    });
    place_ = true;
    synchroniser_dossier(cible_.parent_path());
    return place;
}

void ecrire_atomiquement(const fs::path& cible, std::string_view contenu) {
    // If writing or replacing throws, the destructor removes the temporary file and the previous
    // target stays.
    EcritureAtomique fichier(cible);
    fichier.ecrire(contenu);
    fichier.remplacer();
}

}  // namespace vireline::ostravel::fondation
