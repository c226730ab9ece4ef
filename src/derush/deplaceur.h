#pragma once
// The moves of one sort, shared by the quality move and the sequence move. The destination
// folders are checked before anything moves (a link or a file in their place stops the sort
// with nothing moved); then each file is moved on its own under its undo record, and a file
// that cannot be moved (gone, a link, not a regular file, a failed move) is reported on `out`
// while the others go on. The caller holds the folder's lock (`reserver_rangement`).

#include <filesystem>
#include <iosfwd>
#include <vector>

#include "derush/annulation.h"
#include "derush/confinement.h"

namespace vireline::derush {

class Deplaceur {
public:
    // Opens root/UNDO_NAME (adding to earlier runs) and checks every folder of `dossiers`: each
    // must lie inside root with no link on the way, and be a folder where it exists. Raises
    // std::runtime_error (French) otherwise, before anything has moved.
    Deplaceur(const std::filesystem::path& root, const std::vector<std::filesystem::path>& dossiers, std::ostream& out);

    // Moves `origine` into `dossier` under its own name; an occupied name is reported
    // ("ignoré (existe déjà)") and the file stays.
    void deplacer(const std::filesystem::path& origine, const std::filesystem::path& dossier);
    // Moves `origine` into `dossier` under its own name, or the first free " (n)" name.
    void ranger(const std::filesystem::path& origine, const std::filesystem::path& dossier);

    size_t nombre() const { return journal_.nombre(); }
    size_t echecs() const { return echecs_; }
    const std::filesystem::path& chemin_annulation() const { return journal_.chemin(); }

    // The line that counts the files that could not be moved, when there are some.
    void signaler_echecs() const;

private:
    template <class Placer>
    void essayer(const std::filesystem::path& origine, const std::filesystem::path& dossier, Placer placer);

    Confinement dossier_trie_;
    JournalDeplacements journal_;
    std::ostream& out_;
    size_t echecs_ = 0;
};

}  // namespace vireline::derush
