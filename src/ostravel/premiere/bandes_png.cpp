/*
 * Draws the bars from two prepared pixel rows, one opaque black and one transparent, between which
 * the PNG encoder's row callback chooses, so the full picture is never built here.
 */
#include "ostravel/premiere/bandes_png.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "ostravel/fondation/ecriture_atomique.h"
#include "ostravel/fondation/encodage_png.h"

namespace vireline::ostravel::premiere {

int hauteur_bande(int hauteur) { return hauteur > 1200 ? 240 : 120; }

std::filesystem::path png_bandes(const std::filesystem::path& chemin, int largeur, int hauteur) {
    if (largeur <= 0 || hauteur <= 0) throw std::invalid_argument("Taille d'image invalide pour les bandes.");
    const int bande = hauteur_bande(hauteur);
    std::vector<std::uint8_t> noire(static_cast<std::size_t>(largeur) * 4, 0);
    // Alpha is the fourth byte of a pixel; setting it alone turns transparent black into opaque
    // black.
    for (std::size_t i = 3; i < noire.size(); i += 4) noire[i] = 255;
    const std::vector<std::uint8_t> transparente(static_cast<std::size_t>(largeur) * 4, 0);
    const std::vector<std::uint8_t> png = fondation::encoder_png(largeur, hauteur, 4, [&](int r) {
        // At 1080 lines the bands are rows 0 to 119 and 960 to 1079; a picture of 240 lines or
        // fewer is black throughout.
        const bool opaque = r < bande || r >= hauteur - bande;
        return opaque ? noire.data() : transparente.data();
    });
    fondation::ecrire_atomiquement(chemin, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    return chemin;
}

}  // namespace vireline::ostravel::premiere
