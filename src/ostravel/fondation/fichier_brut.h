#pragma once
// Plain file descriptors for reading and writing large files in pieces, with the errors in
// French. Used where media data must be streamed, never held whole.

#include <cstdint>
#include <filesystem>
#include <string>

namespace vireline::ostravel::fondation {

class FichierBrut {
public:
    // Opens for reading. Raises std::runtime_error when the file cannot be opened.
    static FichierBrut lire(const std::filesystem::path& chemin);
    // Creates (or empties) for writing.
    static FichierBrut creer(const std::filesystem::path& chemin);

    FichierBrut(FichierBrut&& autre) noexcept;
    FichierBrut& operator=(FichierBrut&& autre) noexcept;
    FichierBrut(const FichierBrut&) = delete;
    FichierBrut& operator=(const FichierBrut&) = delete;
    ~FichierBrut();

    std::uint64_t taille() const;
    // Reads up to `n` bytes at `position`; fewer only at the end of the file.
    std::size_t lire_a(std::uint64_t position, char* dest, std::size_t n) const;
    // Appends all of `n` bytes.
    void ecrire(const char* source, std::size_t n);
    void ecrire(const std::string& octets) { ecrire(octets.data(), octets.size()); }
    // Appends `n` bytes of `source` from `position` in pieces of at most `piece` bytes, in the
    // kernel when it can; stops early if the source ends sooner. Returns the bytes copied.
    std::uint64_t copier_depuis(const FichierBrut& source, std::uint64_t position, std::uint64_t n,
                                std::uint64_t piece);
    // Closes, raising when the system reports a late write error.
    void fermer();

    int fd() const { return fd_; }
    const std::filesystem::path& chemin() const { return chemin_; }

private:
    FichierBrut(int fd, std::filesystem::path chemin) : fd_(fd), chemin_(std::move(chemin)) {}
    int fd_ = -1;
    std::filesystem::path chemin_;
};

// The first `n` bytes of a file (fewer when it is shorter).
std::string lire_debut(const std::filesystem::path& chemin, std::uint64_t n);

}  // namespace vireline::ostravel::fondation
