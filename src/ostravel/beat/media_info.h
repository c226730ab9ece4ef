#pragma once
// Media duration probe and the video file extensions shared by every scan.

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vireline::ostravel::beat {

const std::set<std::string>& VIDEO_EXTENSIONS();

// True when the lower-cased extension of `path` is a video extension.
bool is_video_file_name(const std::filesystem::path& path);

// Lower-cased extension with its dot (".mov"), ASCII only.
std::string lower_extension(const std::filesystem::path& path);

// The exact ffprobe argument vector of the duration probe (without the program).
std::vector<std::string> duration_probe_arguments(const std::string& path);

// Media duration in seconds. Raises std::runtime_error when ffprobe fails or says no number.
double probe_duration(const std::string& path);

class NotAFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sorted full paths of the video files directly inside `folder` (not recursive).
std::vector<std::filesystem::path> find_video_files(const std::filesystem::path& folder);

}  // namespace vireline::ostravel::beat
