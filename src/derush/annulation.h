#pragma once
// The undo file: one record per file moved, (where it is now, where it was), kept across runs,
// and the undo that puts every recorded file back. docs/fichier-annulation.md describes it.
//
// Each record is written and flushed to the disk before its move (an intent): after a failure,
// a kill or a power cut every move made has its record. A record whose move then fails is taken
// out again; one whose move never happened is recognised by the undo (the file is still at its
// origin). Every run adds its records after those of the earlier runs, never replacing them.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <vector>

namespace vireline::derush {

// An undo file larger than this is not one of ours (about 200 000 moves).
inline constexpr std::uint64_t TAILLE_MAX_ANNULATION = 64ull << 20;

class JournalDeplacements {
public:
    // Opens the undo file to add records after those already there (creates it with its header
    // when there is none); a record cut short by an interrupted write is dropped first. Raises
    // std::runtime_error (French) when the name holds a link, a non-regular file or an
    // oversized one.
    explicit JournalDeplacements(std::filesystem::path path);
    ~JournalDeplacements();
    JournalDeplacements(const JournalDeplacements&) = delete;
    JournalDeplacements& operator=(const JournalDeplacements&) = delete;

    // Writes and flushes the record of a move about to be made.
    void annoncer(const std::filesystem::path& destination, const std::filesystem::path& origine);
    // Takes out the record this run wrote last (its move failed or did not happen).
    void retirer_dernier();
    // Moves `origine` to `destination` under a record. False when the destination is occupied
    // (no record stays). Raises when the move fails (no record stays).
    bool deplacer(const std::filesystem::path& origine, const std::filesystem::path& destination);

    const std::filesystem::path& chemin() const { return chemin_; }
    // The records this run added.
    size_t nombre() const { return debuts_.size(); }

private:
    std::filesystem::path chemin_;
    int fd_ = -1;
    std::vector<off_t> debuts_;  // where each record of this run begins in the file
};

struct BilanAnnulation {
    int enregistrements = 0;  // records read, header excepted
    int remis = 0;            // files moved back
    int deja_en_place = 0;    // at their origin already (undone before, or move never made)
    int introuvables = 0;     // neither at the destination nor at the origin
    int non_remis = 0;        // something else at the origin, or the move back failed
    int refuses = 0;          // records outside the folder, links, non-regular files, malformed
};

// Puts back every file recorded in `fichier_annulation`, latest move first, under the lock of
// the folder that holds the file; prints what it does on `out`. Only paths inside that folder
// are acted on: any other record is refused and named. Never overwrites: a file standing at an
// origin stays, and so does the clip. Raises std::runtime_error (French) when the undo file
// cannot be read or is not a regular file of reasonable size, or when the folder is locked.
BilanAnnulation undo(const std::filesystem::path& fichier_annulation, std::ostream& out);

}  // namespace vireline::derush
