#pragma once
// Reading a large file through a small window: the sample parsers look at a few bytes here and
// there (unit headers, sound frames) while skipping the bulk of the video data, so the file is
// never held whole and most of it is never copied.

#include <cstdint>
#include <memory>
#include <string_view>

#include "ostravel/fondation/fichier_brut.h"

namespace vireline::ostravel::reparation {

class LecteurFenetre {
public:
    // Reads `fichier` up to `fin` (exclusive).
    LecteurFenetre(const fondation::FichierBrut& fichier, std::uint64_t fin) : fichier_(fichier), fin_(fin) {}

    // The bytes [position, position + n), fewer at `fin`; valid until the next call.
    std::string_view voir(std::uint64_t position, std::size_t n);
    std::uint64_t fin() const { return fin_; }

private:
    // Read on a miss when fewer bytes are asked: the parsers mostly look at a few header bytes
    // and then jump far ahead, so a larger read would mostly copy bytes nobody looks at.
    static constexpr std::size_t FENETRE = 4'096;
    const fondation::FichierBrut& fichier_;
    std::uint64_t fin_;
    std::unique_ptr<char[]> tampon_;  // not zero-filled: only the bytes read are looked at
    std::size_t capacite_ = 0;
    std::size_t lus_ = 0;     // bytes of tampon_ read
    std::uint64_t base_ = 0;  // file position of tampon_[0]
};

}  // namespace vireline::ostravel::reparation
