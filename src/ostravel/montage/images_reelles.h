#pragma once
// How many pictures a clip really holds. Phones often announce a duration one to three frames
// longer than what is stored, and a record reaching past the last stored picture is refused.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vireline::ostravel::montage {

// What one ffprobe run tells of a file: the container's duration and the packets of its first
// video stream (one stored picture each).
struct DureeEtImages {
    std::optional<double> duree_s;
    std::optional<std::int64_t> images;
};

// The exact ffprobe arguments (without the program).
std::vector<std::string> arguments_images_reelles(const std::string& chemin);
// Reads ffprobe's JSON answer; what it does not give stays empty.
DureeEtImages lire_duree_et_images(const std::string& json_ffprobe);
// Both from one run; nothing when ffprobe fails. Raises FFmpegNotFoundError when ffprobe is missing.
DureeEtImages duree_et_images(const std::string& chemin);
// The number of stored pictures, or nothing when ffprobe cannot tell.
std::optional<std::int64_t> images_reelles(const std::string& chemin);

}  // namespace vireline::ostravel::montage
