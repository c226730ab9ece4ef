#pragma once
// Reading a large file through a small window: the sample parsers look at a few bytes here and
// there (unit headers, sound frames) while skipping the bulk of the video data, so the file is
// never held whole and most of it is never copied.

#include <cstdint>
#include <string>
#include <string_view>

#include "ostravel/fichier_brut.h"

namespace vireline::ostravel::reparation {

class LecteurFenetre {
public:
    // Reads `fichier` up to `fin` (exclusive).
    LecteurFenetre(const FichierBrut& fichier, std::uint64_t fin) : fichier_(fichier), fin_(fin) {}

    // The bytes [position, position + n), fewer at `fin`; valid until the next call.
    std::string_view voir(std::uint64_t position, std::size_t n);
    std::uint64_t fin() const { return fin_; }

private:
    static constexpr std::size_t FENETRE = 65'536;
    const FichierBrut& fichier_;
    std::uint64_t fin_;
    std::string tampon_;
    std::uint64_t base_ = 0;  // file position of tampon_[0]
};

}  // namespace vireline::ostravel::reparation
