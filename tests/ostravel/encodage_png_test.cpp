/*
 * Encodes small images, decodes them with libpng and compares the pixels, so the encoder is judged
 * by an independent reader. The encoder pulls its rows through a callback, which lets the test
 * also check the order of the requests. Sizes and channel counts it cannot accept must raise
 * std::invalid_argument.
 */
#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "ostravel/fondation/encodage_png.h"

namespace vireline::ostravel::fondation {
namespace {

// libpng's own reader gives back the rows, in the colour type asked for.
std::vector<std::uint8_t> relire(const std::vector<std::uint8_t>& png, int canaux, int& largeur, int& hauteur) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
    // After the header is read, format describes the file itself. It must be checked before the
    // next line overwrites it, because libpng would then convert silently and hide a wrong colour
    // type.
    EXPECT_EQ(image.format, canaux == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB);
    image.format = canaux == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The size macro depends on format, so it comes after the assignment.
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    largeur = static_cast<int>(image.width);
    hauteur = static_cast<int>(image.height);
    return pixels;
}

TEST(EncodagePng, RowsComeBackAsGiven) {
    struct Cas {
        int largeur, hauteur, canaux;
    };
    for (const Cas& c : {Cas{1, 1, 3}, Cas{7, 5, 3}, Cas{1, 1, 4}, Cas{6, 9, 4}}) {
        SCOPED_TRACE(testing::Message() << c.largeur << "x" << c.hauteur << "x" << c.canaux);
        const std::size_t pas = static_cast<std::size_t>(c.largeur) * c.canaux;
        std::vector<std::uint8_t> pixels(pas * c.hauteur);
        // Values wrap modulo 256: index 7 gives 270, stored as 14. Neighbouring bytes differ, so
        // swapped channels or shifted rows show up.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
        std::vector<int> demandees;
        const auto png = encoder_png(c.largeur, c.hauteur, c.canaux, [&](int r) {
            demandees.push_back(r);
            return pixels.data() + pas * r;
        });
        std::vector<int> attendues(c.hauteur);
        for (int r = 0; r < c.hauteur; ++r) attendues[r] = r;
        EXPECT_EQ(demandees, attendues) << "each row once, top to bottom";
        int largeur = 0, hauteur = 0;
        EXPECT_EQ(relire(png, c.canaux, largeur, hauteur), pixels);
        EXPECT_EQ(largeur, c.largeur);
        EXPECT_EQ(hauteur, c.hauteur);
    }
}

TEST(EncodagePng, ABadSizeOrChannelCountIsRefused) {
    const std::uint8_t ligne[16] = {};
    const auto source = [&](int) { return ligne; };
    // One fault at a time: zero width, negative height, then two channels, where only 3 and 4 are
    // used above.
    EXPECT_THROW(encoder_png(0, 1, 3, source), std::invalid_argument);
    EXPECT_THROW(encoder_png(1, -1, 3, source), std::invalid_argument);
    EXPECT_THROW(encoder_png(1, 1, 2, source), std::invalid_argument);
}

}  // namespace
}  // namespace vireline::ostravel::fondation
