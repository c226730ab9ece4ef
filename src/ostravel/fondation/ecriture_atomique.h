#pragma once
// Files written whole or not at all. The content goes to a hidden temporary file in the
// target's own folder (so that the final rename never crosses volumes), is flushed to the
// disk, and only then takes the target's name: a crash, a full disk or an exception leaves
// either the previous file or the new one, never a truncated mix, and no temporary behind.

#include <filesystem>
#include <string_view>

namespace vireline::ostravel::fondation {

class EcritureAtomique {
public:
    // Creates the temporary file beside `cible`. Raises std::runtime_error (French).
    explicit EcritureAtomique(std::filesystem::path cible);
    // Removes the temporary file when it was not put in place.
    ~EcritureAtomique();
    EcritureAtomique(const EcritureAtomique&) = delete;
    EcritureAtomique& operator=(const EcritureAtomique&) = delete;

    const std::filesystem::path& cible() const { return cible_; }
    const std::filesystem::path& temporaire() const { return temporaire_; }

    // Appends all of `octets`. Raises std::runtime_error (French).
    void ecrire(std::string_view octets);

    // Flushes, then puts the file in place, replacing a file of the same name.
    void remplacer();
    // Flushes, then puts the file in place only when nothing stands at the target. False
    // (and the temporary file removed) when the name is taken.
    bool placer_sans_ecraser();
    // Flushes, then puts the file under the target's name or, when taken, the first free
    // " (n)" name (n = 2, 3, ...). Returns the name used.
    std::filesystem::path placer_sous_nom_libre();

private:
    void terminer_ecriture();
    void abandonner() noexcept;

    std::filesystem::path cible_;
    std::filesystem::path temporaire_;
    int fd_ = -1;
    bool place_ = false;
};

// Writes `contenu` to `cible` through an EcritureAtomique, replacing any previous file.
void ecrire_atomiquement(const std::filesystem::path& cible, std::string_view contenu);

}  // namespace vireline::ostravel::fondation
