#pragma once
// The silence cutter on the timeline open in Resolve: each clip of video track 1 has its
// silences (and, on request, its filler words) taken out, and what is left goes, in order, on
// a new timeline "{name} - Snipora". The open timeline is never changed.

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/config.h"
#include "ostravel/parole/phrases.h"
#include "ostravel/resolve/api.h"

namespace vireline::ostravel::snipora {

using ProgressText = std::function<void(const std::string&)>;

// The result record: timeline_name, original_duration, new_duration, removed_duration
// (seconds), clips_appended, fillers_removed, srt_path (the subtitle file, or null), and what
// was not cut: kept_whole ([{clip, raison}]), all_silent and skipped (clip names), remarques.
// Raises ResolveConnectionError or std::runtime_error with a French sentence; nothing is
// created in Resolve before the new timeline, and only when there is something to put on it.
// `engine` is asked for only when words are needed. The subtitle file goes into `srt_folder`
// (default: the application's support folder, "Sous-titres"), under the new timeline's name,
// never over an existing file.
nlohmann::json process_current_timeline(const resolve::Resolve& resolve, const fondation::config::CutSettings& settings,
                                        const ProgressText& progress, const parole::FabriqueMoteur& engine,
                                        const std::filesystem::path& srt_folder = {});

}  // namespace vireline::ostravel::snipora
