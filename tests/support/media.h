#pragma once
// Media fixtures made at test time with ffmpeg. Generated files are cached in the build tree
// (keyed by their arguments) so that the tests of one run share them; copy a fixture into a
// TempDir before changing or moving it.

#include <filesystem>
#include <string>
#include <vector>

namespace vireline::test {

// The folder of the run's generated media (created if needed), in the build tree.
std::filesystem::path test_media_dir();

// Runs `ffmpeg -y -hide_banner -loglevel error ARGS OUTPUT` once and returns OUTPUT's path.
// `file_name` gives the extension (and a readable name); `args` are the inputs and encoding.
std::filesystem::path generated_media(const std::string& file_name, const std::vector<std::string>& args);

// A few fixtures many tests use.
// Sharp moving test pattern with some noise, `seconds` long, WxH at `fps`, H.264 + AAC tone.
std::filesystem::path sharp_moving_clip(double seconds = 3.0, int width = 320, int height = 240, int fps = 25);
// Same pattern heavily blurred.
std::filesystem::path blurred_clip(double seconds = 3.0);
// Nearly black frames.
std::filesystem::path dark_clip(double seconds = 3.0);
// A still picture, no motion.
std::filesystem::path static_clip(double seconds = 3.0);
// Sound only, in a .mov container.
std::filesystem::path audio_only_mov(double seconds = 2.0);

// Copies `source` to `dest` (creating folders); returns `dest`.
std::filesystem::path copy_to(const std::filesystem::path& source, const std::filesystem::path& dest);

}  // namespace vireline::test
