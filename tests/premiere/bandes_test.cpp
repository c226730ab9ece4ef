// The bars picture of the Premiere export: its pixels, and how it is written.

#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ostravel/premiere/bandes_png.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::premiere {
namespace {

// Opaque black bands of hauteur_bande() lines at the top and bottom, transparent between.
TEST(BandesPng, BlackBandsAboveAndBelowTransparentBetween) {
    struct Cas {
        int largeur, hauteur, bande;
    };
    test::TempDir dossier;
    for (const Cas& c : {Cas{320, 720, 120}, Cas{3840, 2160, 240}, Cas{64, 1200, 120}, Cas{64, 1201, 240}}) {
        SCOPED_TRACE(c.hauteur);
        EXPECT_EQ(hauteur_bande(c.hauteur), c.bande);
        const auto chemin = dossier / ("bandes " + std::to_string(c.hauteur) + ".png");
        ASSERT_EQ(png_bandes(chemin, c.largeur, c.hauteur), chemin);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, chemin.c_str())) << image.message;
        ASSERT_EQ(image.width, static_cast<png_uint_32>(c.largeur));
        ASSERT_EQ(image.height, static_cast<png_uint_32>(c.hauteur));
        image.format = PNG_FORMAT_RGBA;
        std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
        const auto alpha = [&](int ligne, int colonne) { return pixels[(ligne * c.largeur + colonne) * 4 + 3]; };
        for (int ligne : {0, c.bande - 1, c.hauteur - c.bande, c.hauteur - 1}) EXPECT_EQ(alpha(ligne, 0), 255) << ligne;
        for (int ligne : {c.bande, c.hauteur / 2, c.hauteur - c.bande - 1})
            EXPECT_EQ(alpha(ligne, c.largeur - 1), 0) << ligne;
        EXPECT_EQ(pixels[0] + pixels[1] + pixels[2], 0) << "black";
    }
}

// An earlier picture of the same name is replaced whole; nothing else is left in the folder.
TEST(BandesPng, ReplacesThePreviousPictureAndLeavesNoTemporaryFile) {
    test::TempDir dossier;
    const auto chemin = dossier / "Vireline bandes 180p.png";
    test::write_file(chemin, "ancienne image");
    png_bandes(chemin, 320, 180);
    EXPECT_EQ(test::read_file(chemin).rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(test::noms_dans(dossier.path()), std::vector<std::string>{"Vireline bandes 180p.png"});
    EXPECT_THROW(png_bandes(dossier / "absent" / "b.png", 320, 180), std::runtime_error);
    EXPECT_EQ(test::noms_dans(dossier.path()), std::vector<std::string>{"Vireline bandes 180p.png"});
}

}  // namespace
}  // namespace vireline::ostravel::premiere
