/*
 * Keeps a CSV journal of file moves and replays it backwards to put the files back. A move goes
 * record first, then disk flush, then the move itself, and a record whose move did not happen is
 * cut off by truncating the file to its remembered start. undo() takes the folder's lock, reads
 * the whole journal through the same guarded open, and hands the records, last to first, to
 * Remise, which checks both paths against the folder before moving anything. Remise writes into
 * undo()'s tally and remembers the folders it emptied files from, so they can be removed once
 * every record is handled.
 */
#include "derush/annulation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>

#include "derush/confinement.h"
#include "derush/csv.h"
#include "derush/verrou_rangement.h"
#include "ostravel/fondation/deplacement_sur.h"
#include "ostravel/fondation/fichier_brut.h"

namespace vireline::derush {

namespace fs = std::filesystem;
using ostravel::fondation::deplacer_sans_ecraser;
using ostravel::fondation::quelque_chose_existe;
using ostravel::fondation::ResultatDeplacement;

namespace {

// Column order that annoncer() writes and remettre() reads by index: [0] is where the file went,
// [1] where it came from. undo() refuses a file whose first record differs, so changing these
// names makes existing undo files unusable.
const std::vector<std::string> ENTETE = {"destination", "origine"};

// Reports errno, so it has to be called straight after the failing system call, before another
// call can overwrite the value.
[[noreturn]] void ecriture_echouee(const fs::path& p) {
    throw std::runtime_error("Impossible d'écrire le fichier d'annulation " + p.string() + " : " +
                             std::strerror(errno));
}

// Opens an existing or new undo file without following a link or blocking on a device, and
// checks it is a regular file of reasonable size.
int ouvrir_journal(const fs::path& p, int mode) {
    // With O_NOFOLLOW a link as the last path component fails with ELOOP, which gets its own
    // message below. The 0644 permissions matter only when the mode includes O_CREAT.
    const int fd = ::open(p.c_str(), mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == ELOOP)
            throw std::runtime_error("Le fichier d'annulation " + p.string() + " est un lien : refusé.");
        throw std::runtime_error("Impossible de lire le fichier d'annulation " + p.string() + " : " +
                                 std::strerror(errno));
    }
    // fstat looks at the open descriptor, so the type and size checked are those of the file that
    // will be read, even if the name is given to another file meanwhile.
    struct stat etat {};
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode)) {
        ::close(fd);
        throw std::runtime_error("Le fichier d'annulation " + p.string() + " n'est pas un fichier ordinaire : refusé.");
    }
    if (static_cast<std::uint64_t>(etat.st_size) > TAILLE_MAX_ANNULATION) {
        ::close(fd);
        throw std::runtime_error("Le fichier d'annulation " + p.string() +
                                 " est bien trop gros pour en être un : refusé.");
    }
    return fd;
}

// The whole content, read no further than the size limit even if the file grows meanwhile.
std::string lire_tout(int fd, const fs::path& p) {
    std::string texte;
    char morceau[65536];
    for (;;) {
        // The read position is the length gathered so far, so the descriptor's own offset does not
        // matter and an interrupted read is retried at the same place.
        const ssize_t n = ::pread(fd, morceau, sizeof morceau, static_cast<off_t>(texte.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            throw std::runtime_error("Impossible de lire le fichier d'annulation " + p.string() + " : " +
                                     std::strerror(errno));
        }
        if (n == 0) return texte;
        texte.append(morceau, static_cast<size_t>(n));
        // Tested after each block, so at most 64 KiB beyond the limit is held before the refusal.
        if (texte.size() > TAILLE_MAX_ANNULATION) {
            throw std::runtime_error("Le fichier d'annulation " + p.string() +
                                     " est bien trop gros pour en être un : refusé.");
        }
    }
}

// write may accept only part of the buffer, so the loop resumes after the bytes already taken. A
// result of zero counts as a failure, which keeps the loop from spinning without progress.
void ecrire_tout(int fd, const std::string& octets, const fs::path& p) {
    size_t fait = 0;
    while (fait < octets.size()) {
        const ssize_t n = ::write(fd, octets.data() + fait, octets.size() - fait);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ecriture_echouee(p);
        fait += static_cast<size_t>(n);
    }
}

void synchroniser(int fd, const fs::path& p) {
    if (::fsync(fd) != 0) ecriture_echouee(p);
}

// Compares sizes, then 1 MiB blocks at the same offset. Unequal read lengths, or nothing read
// before the expected end, count as different: the caller deletes a file on true, so doubt has to
// give false. Two empty files are equal.
bool memes_octets(const fs::path& a, const fs::path& b) {
    using ostravel::fondation::FichierBrut;
    const FichierBrut fa = FichierBrut::lire(a);
    const FichierBrut fb = FichierBrut::lire(b);
    if (fa.taille() != fb.taille()) return false;
    std::string ba(1 << 20, '\0'), bb(1 << 20, '\0');
    for (std::uint64_t position = 0; position < fa.taille();) {
        const size_t na = fa.lire_a(position, ba.data(), ba.size());
        const size_t nb = fb.lire_a(position, bb.data(), bb.size());
        if (na != nb || na == 0 || std::memcmp(ba.data(), bb.data(), na) != 0) return false;
        position += na;
    }
    return true;
}

// Hard links, or two spellings of one name on a case-insensitive volume, have identical bytes yet
// are one file, and must not be treated as a leftover copy. lstat examines a link itself, not its
// target.
bool meme_inode(const fs::path& a, const fs::path& b) {
    struct stat sa {
    }, sb{};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

JournalDeplacements::JournalDeplacements(fs::path path) : chemin_(std::move(path)) {
    // Has to be asked before O_CREAT makes the file. A new name also needs its parent folder
    // flushed, otherwise a power cut could lose the directory entry although the contents were
    // synced.
    const bool nouveau = !quelque_chose_existe(chemin_);
    fd_ = ouvrir_journal(chemin_, O_RDWR | O_CREAT | O_APPEND);
    // The destructor does not run when a constructor throws, so the descriptor is closed in the
    // handler.
    try {
        const std::string texte = lire_tout(fd_, chemin_);
        const size_t complet = csv::longueur_complete(texte);
        // Cutting the incomplete tail keeps the next record from being glued to half of an older
        // one. When no complete record remains, as in a new file, the header is written afresh.
        if (complet < texte.size() && ::ftruncate(fd_, static_cast<off_t>(complet)) != 0) ecriture_echouee(chemin_);
        if (complet == 0) ecrire_tout(fd_, csv::enregistrement(ENTETE, ','), chemin_);
        synchroniser(fd_, chemin_);
        if (nouveau) ostravel::fondation::synchroniser_dossier(chemin_.parent_path());
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

JournalDeplacements::~JournalDeplacements() {
    if (fd_ >= 0) ::close(fd_);
}

void JournalDeplacements::annoncer(const fs::path& destination, const fs::path& origine) {
    // The end of the file before the write is where this record begins, since O_APPEND puts it
    // there. The offset is stored only after the flush, so debuts_ lists records written in full.
    const off_t debut = ::lseek(fd_, 0, SEEK_END);
    if (debut < 0) ecriture_echouee(chemin_);
    ecrire_tout(fd_, csv::enregistrement({destination.string(), origine.string()}, ','), chemin_);
    synchroniser(fd_, chemin_);
    debuts_.push_back(debut);
}

// Truncates to the start of this run's latest record: with records begun at 100 and 160, the first
// call cuts at 160 and the next at 100. Records of earlier runs are out of reach because their
// offsets are not in debuts_. The offset is dropped last, so it survives a failed truncation or
// flush.
void JournalDeplacements::retirer_dernier() {
    if (debuts_.empty()) return;
    if (::ftruncate(fd_, debuts_.back()) != 0) ecriture_echouee(chemin_);
    synchroniser(fd_, chemin_);
    debuts_.pop_back();
}

bool JournalDeplacements::deplacer(const fs::path& origine, const fs::path& destination) {
    // Saves writing a record for a move that cannot happen. The result is still tested after the
    // move, because the destination can become occupied in between.
    if (quelque_chose_existe(destination)) return false;
    annoncer(destination, origine);
    ResultatDeplacement result;
    try {
        result = deplacer_sans_ecraser(origine, destination);
    } catch (...) {
        // The source is untouched, or (copy made, source kept) the copy stands at the
        // destination: keep the record only in that second case, so undo finds both.
        if (!quelque_chose_existe(destination)) retirer_dernier();
        throw;
    }
    if (result == ResultatDeplacement::DestinationOccupee) {
        retirer_dernier();
        return false;
    }
    return true;
}

namespace {

// One record put back, or the reason it is not. Counts it in `bilan`.
class Remise {
public:
    Remise(const Confinement& dossier, BilanAnnulation& bilan, std::ostream& out)
        : dossier_(dossier), bilan_(bilan), out_(out) {}

    // `etape`: the origin is the destination of an earlier record (a file sorted twice), so when
    // nothing stands at either end the file has gone further back already.
    void remettre(const std::vector<std::string>& record, size_t ligne, bool etape) {
        // Both ends must be accepted before anything moves: a record with a valid destination but
        // a refused origin is refused whole.
        if (record.size() != 2) return refuser(ligne, "ligne mal formée", "");
        const CheminVerifie destination = dossier_.verifier(record[0]);
        if (!destination.accepte()) return refuser(ligne, destination.refus, record[0]);
        const CheminVerifie origine = dossier_.verifier(record[1]);
        if (!origine.accepte()) return refuser(ligne, origine.refus, record[1]);
        const fs::path& d = destination.chemin;
        const fs::path& o = origine.chemin;

        std::error_code ec;
        // symlink_status reports a link as a link, so one standing at the destination is refused
        // below as a non-regular file instead of being followed.
        const fs::file_status etat = fs::symlink_status(d, ec);
        const bool origine_occupee = quelque_chose_existe(o);
        if (!fs::exists(etat)) {
            // Example with moves A to B, then B to C, already undone: for the second record C and
            // B are both empty, but B is an earlier destination, so it counts as in place. The
            // first record then finds the file at A.
            if (fs::is_regular_file(fs::symlink_status(o, ec)) || (etape && !quelque_chose_existe(o))) {
                ++bilan_.deja_en_place;
            } else {
                ++bilan_.introuvables;
                out_ << "  introuvable : " << d.string() << "\n";
            }
            return;
        }
        if (!fs::is_regular_file(etat)) return refuser(ligne, "n'est pas un fichier ordinaire", d.string());
        if (origine_occupee) {
            // A move across volumes killed between its copy and the removal of the source
            // leaves the same bytes at both ends: the copy goes, the source is the file.
            if (fs::is_regular_file(fs::symlink_status(o, ec)) && !meme_inode(d, o) && memes_octets(d, o)) {
                // Only a successful removal settles the record. On an error control falls through
                // to the lines below, and both files stay.
                fs::remove(d, ec);
                if (!ec) {
                    ++bilan_.deja_en_place;
                    vides_.insert(d.parent_path());
                    return;
                }
            }
            ++bilan_.non_remis;
            out_ << "  ignoré (existe déjà) : " << o.string() << "\n";
            return;
        }
        // The origin's folder may have disappeared since the move, so it is created first. An
        // exception is counted against this record alone and the remaining records are still
        // handled.
        try {
            dossier_.creer_dossiers(o.parent_path());
            if (deplacer_sans_ecraser(d, o) == ResultatDeplacement::Deplace) {
                ++bilan_.remis;
                vides_.insert(d.parent_path());
            } else {
                ++bilan_.non_remis;
                out_ << "  ignoré (existe déjà) : " << o.string() << "\n";
            }
        } catch (const std::exception& e) {
            ++bilan_.non_remis;
            out_ << "  non remis : " << d.string() << " : " << e.what() << "\n";
        }
    }

    // The folders a file was taken out of, removed when that left them empty.
    void retirer_dossiers_vides() const {
        // Deepest first, so that a folder emptied by its sub-folder's removal goes too.
        for (auto dossier = vides_.rbegin(); dossier != vides_.rend(); ++dossier) {
            std::error_code ec;
            // The root is kept whatever its content, since it holds the undo file.
            if (*dossier == dossier_.racine() || !dossier_.verifier(*dossier).accepte()) continue;
            if (fs::is_directory(fs::symlink_status(*dossier, ec)) && fs::is_empty(*dossier, ec)) {
                // fs::remove does not delete a folder that has content, so a file arriving just
                // after the emptiness test is not lost.
                fs::remove(*dossier, ec);
            }
        }
    }

private:
    void refuser(size_t ligne, const std::string& raison, const std::string& chemin) {
        ++bilan_.refuses;
        out_ << "  refusé (ligne " << ligne << ", " << raison << ")" << (chemin.empty() ? "" : " : " + chemin) << "\n";
    }

    // The folder, tally and stream are held by reference and must outlive this object, as undo()'s
    // locals and parameter do.
    const Confinement& dossier_;
    BilanAnnulation& bilan_;
    std::ostream& out_;
    // Ordered, so a parent sorts before its sub-folders and the reverse walk meets the deepest
    // first. Several files from one folder leave a single entry.
    std::set<fs::path> vides_;
};

}  // namespace

BilanAnnulation undo(const fs::path& fichier_annulation, std::ostream& out) {
    // Made absolute first so that a bare file name still has a parent folder, which becomes the
    // limit for every path acted on.
    const fs::path chemin = fs::absolute(fichier_annulation);
    if (!quelque_chose_existe(chemin)) {
        throw std::runtime_error("Impossible de lire le fichier d'annulation " + chemin.string() + ".");
    }
    const Confinement dossier(chemin.parent_path());
    // Held until undo() returns, and taken before the journal is read, so no holder of the same
    // lock can add records between the reading and the moves.
    const auto verrou = reserver_rangement(dossier.racine());

    // Read-only: the undo leaves the journal as it is, so a second run sees the same records and
    // finds the files already in place.
    const int fd = ouvrir_journal(chemin, O_RDONLY);
    std::string texte;
    try {
        texte = lire_tout(fd, chemin);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    // A record cut short was never acted on: its move waits for the record to be whole.
    texte.resize(csv::longueur_complete(texte));
    auto records = csv::lire(texte, ',');
    // A file left with no complete record is refused here too. Past this test records[0] is the
    // header, which the subtraction below and the loops starting at 1 rely on.
    if (records.empty() || records.front() != ENTETE) {
        throw std::runtime_error("Le fichier " + chemin.string() + " n'est pas un fichier d'annulation : refusé.");
    }

    BilanAnnulation bilan;
    bilan.enregistrements = static_cast<int>(records.size()) - 1;
    Remise remise(dossier, bilan, out);
    // Latest first: a file moved twice comes back through its intermediate place.
    std::multiset<std::string> destinations_avant;  // of the records before the one put back
    for (size_t i = 1; i < records.size(); ++i) {
        if (!records[i].empty()) destinations_avant.insert(records[i][0]);
    }
    for (size_t i = records.size() - 1; i >= 1; --i) {
        // Erasing through the iterator removes one occurrence; erasing by value would drop every
        // record sharing that destination. With records (B, A) then (C, B), handling the second
        // leaves {B}, so its origin B is an intermediate place; handling the first leaves the set
        // empty.
        if (!records[i].empty()) destinations_avant.erase(destinations_avant.find(records[i][0]));
        const bool etape = records[i].size() == 2 && destinations_avant.count(records[i][1]) > 0;
        remise.remettre(records[i], i + 1, etape);
    }
    remise.retirer_dossiers_vides();

    // A second undo of three restored files prints 0/3 here, then three files already in place;
    // headings with a zero count are left out.
    out << bilan.remis << "/" << bilan.enregistrements << " fichier(s) remis à leur place d'origine.\n";
    if (bilan.deja_en_place > 0) {
        out << bilan.deja_en_place << " fichier(s) déjà à leur place d'origine (annulation déjà faite, ou "
            << "déplacement interrompu avant d'avoir lieu).\n";
    }
    if (bilan.introuvables > 0) {
        out << bilan.introuvables << " fichier(s) introuvable(s) : supprimé(s) ou déplacé(s) depuis le rangement.\n";
    }
    if (bilan.non_remis > 0) {
        out << bilan.non_remis << " fichier(s) non remis : un autre fichier occupe leur place d'origine, ou le "
            << "déplacement a échoué (détail ci-dessus).\n";
    }
    if (bilan.refuses > 0) {
        out << bilan.refuses << " ligne(s) refusée(s) : elles désignent un chemin hors du dossier "
            << dossier.racine().string() << ", un lien ou autre chose qu'un fichier ordinaire ; rien n'a été fait pour "
            << "elles.\n";
    }
    out.flush();
    return bilan;
}

}  // namespace vireline::derush
