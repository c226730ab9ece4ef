#pragma once
// PNG files made in memory with libpng: 8 bits a channel, no interlace, no row filter,
// level-9 deflate (the pictures we write are flat colours, thumbnails and bars).

#include <cstdint>
#include <functional>
#include <vector>

namespace vireline::ostravel::fondation {

// The PNG file of a `largeur` × `hauteur` picture of `canaux` channels (3: red-green-blue,
// 4: with alpha); `ligne(r)` gives row r, `largeur` × `canaux` bytes, and is asked once per
// row from top to bottom. Raises std::invalid_argument on a bad size or channel count,
// std::runtime_error (French) when libpng fails.
std::vector<std::uint8_t> encoder_png(int largeur, int hauteur, int canaux,
                                      const std::function<const std::uint8_t*(int)>& ligne);

}  // namespace vireline::ostravel::fondation
