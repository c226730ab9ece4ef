/*
 * Recognises video files by extension and reads media durations through ffprobe. The folder scan
 * and the single-name test share one extension set, so a format added there reaches both. The
 * duration probe builds its command, checks the exit code, then parses the output, and raises if
 * either check fails.
 */
#include "ostravel/beat/media_info.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::beat {

namespace fs = std::filesystem;

// Built on the first call, so it can be used during static initialisation elsewhere. Entries must
// be lower case with their dot, the form `lower_extension` produces.
const std::set<std::string>& VIDEO_EXTENSIONS() {
    static const std::set<std::string> extensions = {".avi", ".m4v", ".mkv", ".mov", ".mp4", ".mts", ".mxf", ".webm"};
    return extensions;
}

std::string lower_extension(const fs::path& path) { return minuscules_ascii(path.extension().string()); }

bool is_video_file_name(const fs::path& path) { return VIDEO_EXTENSIONS().count(lower_extension(path)) > 0; }

std::vector<std::string> duration_probe_arguments(const std::string& path) {
    // The `-of` options drop the section wrapper and the key, leaving a bare number on stdout for
    // `probe_duration` to parse.
    return {"-v", "error", "-show_entries", "format=duration", "-of", "default=noprint_wrappers=1:nokey=1", path};
}

double probe_duration(const std::string& path) {
    std::vector<std::string> command = {fondation::find_tool("ffprobe")};
    auto args = duration_probe_arguments(path);
    command.insert(command.end(), args.begin(), args.end());
    fondation::RunResult result = fondation::run(command);
    if (result.returncode != 0) {
        throw std::runtime_error("ffprobe a échoué sur " + path + ":\n" + result.stderr_text);
    }
    const std::optional<double> value = fondation::lire_reel(result.stdout_text);
    // The finite test also refuses an infinity or NaN that parsed as a number.
    if (!value || !std::isfinite(*value)) {
        throw std::runtime_error("ffprobe n'a pas donné de durée pour " + path + " : « " +
                                 sans_blancs(result.stdout_text) + " »");
    }
    return *value;
}

std::vector<fs::path> find_video_files(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw NotAFolderError(folder.string() + " n'est pas un dossier.");
    std::vector<fs::path> found;
    // With `ec`, a folder that cannot be opened yields an empty list instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code e2;
        if (entry.is_regular_file(e2) && is_video_file_name(entry.path())) found.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace vireline::ostravel::beat
