#include "ostravel/reparation/lecteur_fenetre.h"

#include <algorithm>

namespace vireline::ostravel::reparation {

std::string_view LecteurFenetre::voir(std::uint64_t position, std::size_t n) {
    if (position >= fin_) return {};
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, fin_ - position));
    if (position >= base_ && position + n <= base_ + tampon_.size())
        return std::string_view(tampon_).substr(static_cast<std::size_t>(position - base_), n);
    const std::size_t voulu = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(n, FENETRE), fin_ - position));
    tampon_.resize(voulu);
    tampon_.resize(fichier_.lire_a(position, tampon_.data(), voulu));
    base_ = position;
    return std::string_view(tampon_).substr(0, std::min(n, tampon_.size()));
}

}  // namespace vireline::ostravel::reparation
