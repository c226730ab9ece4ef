/*
 * Encodes an image row by row into a byte vector through libpng's write callbacks. The vector is
 * passed to libpng as its output pointer, and the append callback grows it as compressed data
 * comes out. Sizes are checked before libpng is touched, and a small guard object frees its
 * structures on return and on throw alike.
 */
#include "ostravel/fondation/encodage_png.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

namespace vireline::ostravel::fondation {

namespace {

void ajouter(png_structp png, png_bytep donnees, png_size_t n) {
    // The pointer given to png_set_write_fn below, that is, the vector being built.
    auto* sortie = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    sortie->insert(sortie->end(), donnees, donnees + n);
}

// Memory has nothing to flush, but a callback is supplied because libpng would otherwise fall back
// on its own, meant for a FILE.
void vider(png_structp) {}

// Replaces libpng's default handler, which prints warnings on standard error.
void avertissement_png(png_structp, png_const_charp) {}

}  // namespace

std::vector<std::uint8_t> encoder_png(int largeur, int hauteur, int canaux,
                                      const std::function<const std::uint8_t*(int)>& ligne) {
    if (largeur <= 0 || hauteur <= 0) throw std::invalid_argument("Taille d'image invalide pour un PNG.");
    if (canaux != 3 && canaux != 4) throw std::invalid_argument("Un PNG a ici 3 ou 4 canaux.");
    std::vector<std::uint8_t> fichier;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, avertissement_png);
    if (!png) throw std::runtime_error("Encodage PNG impossible : libpng ne s'initialise pas.");
    png_infop info = png_create_info_struct(png);
    // Holds the addresses of both pointers, not their values, and is set up before info is
    // checked, so a failed info structure still gets png freed.
    struct Liberer {
        png_structp* png;
        png_infop* info;
        ~Liberer() { png_destroy_write_struct(png, info); }
    } liberer{&png, &info};
    if (!info) throw std::runtime_error("Encodage PNG impossible : libpng ne s'initialise pas.");
    // libpng reports errors by jumping back here; no C++ object is created past this point.
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("Encodage PNG impossible.");
    png_set_write_fn(png, &fichier, ajouter, vider);
    png_set_IHDR(png, info, static_cast<png_uint_32>(largeur), static_cast<png_uint_32>(hauteur), 8,
                 canaux == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // libpng copies the row during the call, so ligne may reuse one buffer for each row.
    for (int r = 0; r < hauteur; ++r) png_write_row(png, const_cast<png_bytep>(ligne(r)));
    // Writes out the remaining compressed data and the closing chunk; without it the file is
    // truncated.
    png_write_end(png, nullptr);
    return fichier;
}

}  // namespace vireline::ostravel::fondation
