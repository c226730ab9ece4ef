/*
 * Moves and renames files on top of one primitive that refuses a taken name and answers with an
 * errno value. Its callers turn EEXIST into DestinationOccupee and throw on other errors; only the
 * move between folders takes EXDEV as a reason to copy instead. The numbered-name search relies on
 * that answer: a name taken between its check and the rename sends it on to the next number. In
 * the copy path the order matters: the source goes only after the flushed copy stands under its
 * final name.
 */
#include "ostravel/fondation/deplacement_sur.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vireline::ostravel::fondation {

namespace fs = std::filesystem;

namespace {

std::runtime_error erreur_deplacement(const fs::path& source, const fs::path& destination, int err) {
    return std::runtime_error("Impossible de déplacer " + source.string() + " vers " + destination.string() + " : " +
                              std::strerror(err));
}

// Atomic rename that fails with EEXIST instead of replacing. Returns 0 or an errno value.
int renommer_sans_remplacer(const fs::path& from, const fs::path& to) {
#if defined(__linux__)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    // These codes mean that the kernel or file system lacks the no-replace flag, so the fallbacks
    // below get a try. Other errors, EEXIST and EXDEV among them, are final answers for the
    // caller.
    if (err != EINVAL && err != ENOSYS) return err;
#elif defined(__APPLE__)
    if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return 0;
    int err = errno;
    if (err != ENOTSUP && err != EINVAL) return err;
#endif
    // The file system cannot refuse atomically: a hard link does (then drop the old name);
    // failing that, check then rename.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    // errno still comes from link here. EXDEV must go back unchanged, as it is what makes
    // deplacer_sans_ecraser copy; other failures, such as a folder that cannot be hard-linked, go
    // on to the plain rename.
    if (errno == EEXIST || errno == EXDEV) return errno;
    if (quelque_chose_existe(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Copies `source` to `temporary` (which must not exist) and flushes it to the disk. Returns 0
// or an errno value; a partial copy is removed.
int copier_jusquau_disque(const fs::path& source, const fs::path& temporary) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st {};
    ::fstat(in, &st);
    // O_EXCL makes a name already in use fail with EEXIST, which the caller answers with another
    // name. Only the permission bits are carried over, less the process's umask.
    int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        // Saved before close can change errno. The file at this name is not unlinked, since this
        // call did not create it.
        int err = errno;
        ::close(in);
        return err;
    }
    int err = 0;
    std::string buffer(1 << 20, '\0');
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            err = errno;
            break;
        }
        if (got == 0) break;
        // write may take less than asked: if 600000 of 1048576 bytes go out, the next turn sends
        // the other 448576 from offset 600000.
        for (ssize_t put = 0; put < got;) {
            ssize_t n = ::write(out, buffer.data() + put, static_cast<size_t>(got - put));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write of zero bytes sets no errno; EIO keeps it from passing for success or
                // looping forever.
                err = n < 0 ? errno : EIO;
                break;
            }
            put += n;
        }
        // The break above leaves only the write loop, so the read loop needs its own.
        if (err) break;
    }
    if (!err && ::fsync(out) != 0) err = errno;
    // close can report a late write error, so it counts as a failure too, unless an earlier error
    // is already held.
    if (::close(out) != 0 && !err) err = errno;
    ::close(in);
    if (err) ::unlink(temporary.c_str());
    return err;
}

}  // namespace

bool quelque_chose_existe(const fs::path& p) {
    std::error_code ec;
    // symlink_status looks at the link itself; following it would report a dangling link as a free
    // name.
    return fs::exists(fs::symlink_status(p, ec));
}

ResultatDeplacement deplacer_sans_ecraser(const fs::path& source, const fs::path& destination) {
    if (quelque_chose_existe(destination)) return ResultatDeplacement::DestinationOccupee;
    int err = renommer_sans_remplacer(source, destination);
    if (err == 0) return ResultatDeplacement::Deplace;
    if (err == EEXIST) return ResultatDeplacement::DestinationOccupee;
    if (err != EXDEV) throw erreur_deplacement(source, destination, err);

    // Another volume.
    fs::path temporary;
    // Seeds the loop so that the first attempt runs. Only a clash on the temporary name tries
    // another, up to 100 names; any other error ends the loop and is thrown.
    err = EEXIST;
    for (int essai = 0; err == EEXIST && essai < 100; ++essai) {
        temporary = nom_temporaire_voisin(destination, essai);
        err = copier_jusquau_disque(source, temporary);
    }
    if (err != 0) throw erreur_deplacement(source, destination, err);
    // The temporary file is in the destination's folder, so this rename stays on one volume. The
    // name may have been taken during the copy, hence the refusal is handled again below.
    err = renommer_sans_remplacer(temporary, destination);
    if (err != 0) {
        ::unlink(temporary.c_str());
        if (err == EEXIST) return ResultatDeplacement::DestinationOccupee;
        throw erreur_deplacement(source, destination, err);
    }
    // The new name is flushed before the source is removed, so that a power cut between the two
    // does not take both.
    synchroniser_dossier(destination.parent_path());
    if (::unlink(source.c_str()) != 0) {
        // The copy is in place and flushed; the original stays too. Nothing is lost.
        throw erreur_deplacement(source, destination, errno);
    }
    return ResultatDeplacement::Deplace;
}

ResultatDeplacement renommer_sans_ecraser(const fs::path& source, const fs::path& destination) {
    const int err = renommer_sans_remplacer(source, destination);
    if (err == 0) return ResultatDeplacement::Deplace;
    if (err == EEXIST) return ResultatDeplacement::DestinationOccupee;
    throw erreur_deplacement(source, destination, err);
}

fs::path nom_numerote(const fs::path& dossier, const fs::path& nom, int n) {
    // Numbers below 2 give the plain name, so a search can start at 1. Only the last extension is
    // split off: "a.tar.gz" with n = 2 becomes "a.tar (2).gz".
    if (n < 2) return dossier / nom;
    return dossier / (nom.stem().string() + " (" + std::to_string(n) + ")" + nom.extension().string());
}

fs::path placer_sous_nom_libre_par(const fs::path& dossier, const fs::path& nom,
                                   const std::function<bool(const fs::path&)>& placer) {
    // No upper bound: the search ends when placer answers true or throws. A placer that keeps
    // answering false for another reason than a taken name would loop forever.
    for (int n = 1;; ++n) {
        const fs::path destination = nom_numerote(dossier, nom, n);
        if (quelque_chose_existe(destination)) continue;
        if (placer(destination)) return destination;
    }
}

fs::path deplacer_sous_nom_libre(const fs::path& source, const fs::path& dossier) {
    return placer_sous_nom_libre_par(dossier, source.filename(), [&](const fs::path& destination) {
        return deplacer_sans_ecraser(source, destination) == ResultatDeplacement::Deplace;
    });
}

fs::path nom_temporaire_voisin(const fs::path& cible, int essai) {
    std::string nom = ".vireline_" + cible.filename().string() + "." + std::to_string(::getpid());
    // For "film.mp4" and process 4321, attempt 0 gives ".vireline_film.mp4.4321.part" and attempt
    // 2 gives ".vireline_film.mp4.4321_2.part".
    if (essai > 0) nom += "_" + std::to_string(essai);
    return cible.parent_path() / (nom + ".part");
}

void synchroniser_dossier(const fs::path& dossier) {
    // The parent path of a bare file name is empty, and stands for the current folder.
    const int fd = ::open(dossier.empty() ? "." : dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace vireline::ostravel::fondation
