/*
 * Serves small reads from one buffered window of the file and refills it when a request is not
 * wholly inside.
 */
#include "ostravel/reparation/lecteur_fenetre.h"

#include <algorithm>

namespace vireline::ostravel::reparation {

std::string_view LecteurFenetre::voir(std::uint64_t position, std::size_t n) {
    if (position >= fin_) return {};
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, fin_ - position));
    if (position >= base_ && position + n <= base_ + lus_)
        return std::string_view(tampon_.get() + (position - base_), n);
    const std::size_t voulu = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(n, FENETRE), fin_ - position));
    // The buffer only grows, and its old content is not kept: every refill starts at the requested
    // position.
    if (voulu > capacite_) {
        tampon_ = std::make_unique_for_overwrite<char[]>(voulu);
        capacite_ = voulu;
    }
    lus_ = fichier_.lire_a(position, tampon_.get(), voulu);
    base_ = position;
    return std::string_view(tampon_.get(), std::min(n, lus_));
}

}  // namespace vireline::ostravel::reparation
