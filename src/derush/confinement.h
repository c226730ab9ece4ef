#pragma once
// The sorted folder as the only place the sorter acts in. A path that comes from outside (an
// undo file, a folder name made from tags) is checked before anything is done with it: it must
// lie inside the sorted folder once ".." is resolved, and no part of it below the folder may be
// a symbolic link, since a link would carry the move (or the undo) somewhere else.

#include <filesystem>
#include <string>

namespace vireline::derush {

struct CheminVerifie {
    std::filesystem::path chemin;  // absolute, below the folder's real path; empty when refused
    std::string refus;             // why it was refused (French); empty when accepted
    bool accepte() const { return refus.empty(); }
};

class Confinement {
public:
    // `racine` as given (it may be reached through a link); its real path is found here.
    // Raises std::runtime_error (French) when it is not a folder.
    explicit Confinement(const std::filesystem::path& racine);

    // Accepts an absolute path under the folder (spelled from its real path or as given) or a
    // path relative to it, when every part of it that exists below the folder is a real folder,
    // the last one excepted, which may be anything but a link.
    CheminVerifie verifier(const std::filesystem::path& chemin) const;

    // Creates the missing folders of `dossier` (accepted by `verifier`) one by one, refusing
    // one that is a link or not a folder. Raises std::runtime_error (French).
    void creer_dossiers(const std::filesystem::path& dossier) const;

    const std::filesystem::path& racine() const { return reelle_; }

private:
    std::filesystem::path donnee_;  // absolute, normalised
    std::filesystem::path reelle_;  // links resolved
};

}  // namespace vireline::derush
