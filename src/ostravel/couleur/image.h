#pragma once
// Frames of a rush decoded by ffmpeg for measuring: 480 × 270 pixels of RGB reals in 0..1
// (16 bits per channel), taken at source times with fast input seeking.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/couleur/lut_cube.h"

namespace vireline::ostravel::couleur {

inline constexpr int LARGEUR_IMAGE = 480;
inline constexpr int HAUTEUR_IMAGE = 270;

using Pixels = std::vector<Rgb>;  // row by row

// The ffmpeg arguments of one frame at `t` seconds (0 below 0), seeking before opening the
// input so that only the pictures from the key frame before `t` are decoded.
std::vector<std::string> arguments_image(const std::string& ffmpeg, const std::filesystem::path& chemin, double t);

// One frame at source time `t` seconds, or nothing (unreadable, past the end).
std::optional<Pixels> image(const std::string& ffmpeg, const std::filesystem::path& chemin, double t);

// The frames at several source times in one ffmpeg run (one process per shot, every input
// seeking on its own); a time that gives no frame is retried alone and left out when it still
// gives none. The answer keeps the order of `temps`, without the missing ones.
std::vector<Pixels> images(const std::string& ffmpeg, const std::filesystem::path& chemin,
                           const std::vector<double>& temps);

}  // namespace vireline::ostravel::couleur
