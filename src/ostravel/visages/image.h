#pragma once
// The analysed frame: one still of a clip, scaled to fit 1280 × 720 and letterboxed (centred),
// 3 bytes per pixel in blue-green-red order.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vireline::ostravel::visages {

// True for a picture file (JPEG, PNG, TIFF, ...) that ffmpeg reads as a single frame.
bool image_fixe(const std::filesystem::path& chemin);

// The ffmpeg arguments (without the program) of the grab at `t_s`; a still, or an instant at
// or before 0, is read without an input seek.
std::vector<std::string> arguments_image(const std::string& chemin, double t_s);

// The frame at `t_s` (CV_8UC3, 720 rows × 1280 columns), or nothing when ffmpeg gives no
// complete frame. Raises FFmpegNotFoundError when ffmpeg cannot be found.
std::optional<cv::Mat> image(const std::string& chemin, double t_s);

}  // namespace vireline::ostravel::visages
