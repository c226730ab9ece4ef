/*
 * Makes small media files with ffmpeg and caches them on disk. Each fixture function describes its
 * clip as ffmpeg arguments; `generated_media` derives a cache name from them, returns the file if
 * it is already there, and otherwise encodes under a temporary name before renaming. The returned
 * paths belong to the shared cache.
 */
#include "support/media.h"

#include <unistd.h>

#include <functional>
#include <stdexcept>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"

namespace vireline::test {

namespace fs = std::filesystem;

namespace {

fs::path cache_dir() { return test_media_dir(); }

}  // namespace

fs::path test_media_dir() {
    fs::path dir = VIRELINE_TEST_MEDIA_DIR;
    fs::create_directories(dir);
    return dir;
}

namespace {

std::string format_seconds(double s) { return ostravel::fondation::decimales(s, 6); }

}  // namespace

fs::path generated_media(const std::string& file_name, const std::vector<std::string>& args) {
    std::string key;
    // The separator keeps argument boundaries in the key: {"ab", "c"} and {"a", "bc"} would
    // otherwise give the same text.
    for (const auto& a : args) key += a + '\x1f';
    const size_t h = std::hash<std::string>{}(key);
    fs::path target = cache_dir() / (std::to_string(h) + "_" + file_name);
    if (fs::exists(target)) return target;
    fs::path partial = target;
    // The process number keeps test programs running at once from writing the same file. The
    // extension is repeated at the end because ffmpeg picks the container from it: "12_dark.mp4"
    // is written as "12_dark.mp4.part345.mp4".
    partial += ".part" + std::to_string(::getpid()) + fs::path(file_name).extension().string();
    std::vector<std::string> command = {ostravel::fondation::find_tool("ffmpeg"), "-y", "-hide_banner", "-loglevel",
                                        "error"};
    command.insert(command.end(), args.begin(), args.end());
    command.push_back(partial.string());
    auto result = ostravel::fondation::run(command);
    if (result.returncode != 0) {
        std::error_code ec;
        // The non-throwing form: a failed removal must not hide ffmpeg's own error, raised next.
        fs::remove(partial, ec);
        throw std::runtime_error("fixture " + file_name + " failed: " + result.stderr_text);
    }
    // Within one folder the rename is atomic and replaces an existing file, so the final name
    // never shows a half-written clip, even if another process finished first.
    fs::rename(partial, target);
    return target;
}

fs::path sharp_moving_clip(double seconds, int width, int height, int fps) {
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The duration is missing from the name but is part of the arguments, so clips of 2 and 3
    // seconds get different hashes. Placed after both inputs, `-t` limits the output; the
    // generated sources have no end of their own.
    return generated_media("sharp_" + size + "_" + std::to_string(fps) + ".mp4",
                           {"-f",       "lavfi",
                            "-i",       "testsrc2=size=" + size + ":rate=" + std::to_string(fps),
                            "-f",       "lavfi",
                            "-i",       "sine=frequency=440:sample_rate=48000",
                            "-t",       format_seconds(seconds),
                            "-vf",      "noise=alls=8:allf=t",
                            "-c:v",     "libx264",
                            "-preset",  "veryfast",
                            "-pix_fmt", "yuv420p",
                            "-c:a",     "aac",
                            "-shortest"});
}

fs::path blurred_clip(double seconds) {
    return generated_media("blurred.mp4",
                           {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", format_seconds(seconds), "-vf",
                            "boxblur=12:4", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
}

fs::path dark_clip(double seconds) {
    return generated_media("dark.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t",
                                        format_seconds(seconds), "-vf", "eq=brightness=-0.45:contrast=0.3", "-c:v",
                                        "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
}

fs::path static_clip(double seconds) {
    return generated_media(
        "static.mp4", {"-f", "lavfi", "-i", "smptebars=size=320x240:rate=25", "-t", format_seconds(seconds), "-c:v",
                       "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
}

// No video input is given, so the container holds a single PCM track.
fs::path audio_only_mov(double seconds) {
    return generated_media("audio_only.mov", {"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000", "-t",
                                              format_seconds(seconds), "-c:a", "pcm_s16le"});
}

fs::path copy_to(const fs::path& source, const fs::path& dest) {
    // A bare file name has an empty parent, for which there is no folder to create.
    if (dest.has_parent_path()) fs::create_directories(dest.parent_path());
    fs::copy_file(source, dest, fs::copy_options::overwrite_existing);
    return dest;
}

}  // namespace vireline::test
