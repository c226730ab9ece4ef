#pragma once
// The analysed frame: one still of a clip, scaled to fit 1280 × 720 and letterboxed (centred),
// 3 bytes per pixel in blue-green-red order.

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vireline::ostravel::visages {

// The ffmpeg arguments (without the program) of the grab at `t_s`.
std::vector<std::string> arguments_image(const std::string& chemin, double t_s);

// The frame at `t_s` (CV_8UC3, 720 rows × 1280 columns), or nothing when ffmpeg gives no
// complete frame. Raises FFmpegNotFoundError when ffmpeg cannot be found.
std::optional<cv::Mat> image(const std::string& chemin, double t_s);

}  // namespace vireline::ostravel::visages
