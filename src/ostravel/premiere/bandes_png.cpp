#include "ostravel/premiere/bandes_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace vireline::ostravel::premiere {

namespace {

struct Fichier {
    std::FILE* f = nullptr;
    ~Fichier() {
        if (f) std::fclose(f);
    }
};

void avertissement_png(png_structp, png_const_charp) {}

}  // namespace

int hauteur_bande(int hauteur) { return hauteur > 1200 ? 240 : 120; }

std::filesystem::path png_bandes(const std::filesystem::path& chemin, int largeur, int hauteur) {
    if (largeur <= 0 || hauteur <= 0) throw std::invalid_argument("Taille d'image invalide pour les bandes.");
    const std::filesystem::path temporaire = chemin.string() + ".part";
    try {
        Fichier fichier{std::fopen(temporaire.c_str(), "wb")};
        if (!fichier.f) throw std::runtime_error("Impossible d'écrire « " + chemin.string() + " ».");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, avertissement_png);
        if (!png) throw std::runtime_error("Encodage PNG impossible : libpng ne s'initialise pas.");
        png_infop info = png_create_info_struct(png);
        struct Liberer {
            png_structp* png;
            png_infop* info;
            ~Liberer() { png_destroy_write_struct(png, info); }
        } liberer{&png, &info};
        if (!info) throw std::runtime_error("Encodage PNG impossible : libpng ne s'initialise pas.");
        const int bande = hauteur_bande(hauteur);
        std::vector<png_byte> noire(static_cast<std::size_t>(largeur) * 4, 0);
        for (std::size_t i = 3; i < noire.size(); i += 4) noire[i] = 255;
        const std::vector<png_byte> transparente(static_cast<std::size_t>(largeur) * 4, 0);
        // libpng reports errors by jumping back here; nothing past this point needs destroying.
        if (setjmp(png_jmpbuf(png))) throw std::runtime_error("Encodage PNG impossible : " + chemin.string());
        png_init_io(png, fichier.f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(largeur), static_cast<png_uint_32>(hauteur), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 9);
        png_write_info(png, info);
        for (int r = 0; r < hauteur; ++r) {
            const bool opaque = r < bande || r >= hauteur - bande;
            png_write_row(png, const_cast<png_bytep>(opaque ? noire.data() : transparente.data()));
        }
        png_write_end(png, nullptr);
        if (std::fflush(fichier.f) != 0) throw std::runtime_error("Impossible d'écrire « " + chemin.string() + " ».");
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(temporaire, ec);
        throw;
    }
    std::error_code ec;
    std::filesystem::rename(temporaire, chemin, ec);
    if (ec) {
        std::filesystem::remove(temporaire, ec);
        throw std::runtime_error("Impossible d'écrire « " + chemin.string() + " ».");
    }
    return chemin;
}

}  // namespace vireline::ostravel::premiere
