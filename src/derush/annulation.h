#pragma once
// The undo file: one record per file actually moved, (where it is now, where it was), and
// the undo that puts every recorded file back.
//
// The file is kept up to date while the moves happen: each record is written and flushed
// just before its move, so that after a failure, a kill or a power cut every move made can
// be undone. A record whose move then fails is taken out again.

#include <cstdio>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace vireline::derush {

class JournalDeplacements {
public:
    // Creates (or rewrites) the undo file with its header alone.
    explicit JournalDeplacements(std::filesystem::path path);
    ~JournalDeplacements();
    JournalDeplacements(const JournalDeplacements&) = delete;
    JournalDeplacements& operator=(const JournalDeplacements&) = delete;

    // Writes and flushes the record of a move about to be made.
    void annoncer(const std::filesystem::path& destination, const std::filesystem::path& origine);
    // Takes out the record written last (its move failed or did not happen).
    void retirer_dernier();
    // Moves `origine` to `destination` under a record. False when the destination is occupied
    // (no record stays). Raises when the move fails (no record stays).
    bool deplacer(const std::filesystem::path& origine, const std::filesystem::path& destination);

    const std::filesystem::path& chemin() const { return chemin_; }
    size_t nombre() const { return entrees_.size(); }

private:
    void reecrire();
    std::filesystem::path chemin_;
    std::FILE* fichier_ = nullptr;
    std::vector<std::pair<std::string, std::string>> entrees_;
};

// Puts back every file recorded in `fichier_annulation`; prints what it does on `out`. Returns the
// number of files put back. Never overwrites: a file standing at an origin stays, and so
// does the clip.
int undo(const std::filesystem::path& fichier_annulation, std::ostream& out);

}  // namespace vireline::derush
