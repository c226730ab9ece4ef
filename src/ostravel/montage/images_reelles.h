#pragma once
// How many pictures a clip really holds. Phones often announce a duration one to three frames
// longer than what is stored, and a record reaching past the last stored picture is refused.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vireline::ostravel::montage {

// The exact ffprobe arguments (without the program): packets of the first video stream counted.
std::vector<std::string> arguments_images_reelles(const std::string& chemin);
// The number of stored pictures, or nothing when ffprobe cannot tell. Raises
// FFmpegNotFoundError when ffprobe is missing.
std::optional<std::int64_t> images_reelles(const std::string& chemin);

}  // namespace vireline::ostravel::montage
