#pragma once
// The beat montage: a folder of rushes scored and filed into quality bins, a music's beats
// turned into slots, one clip chosen per slot, and a new Resolve timeline cut to the beat with
// the music on audio track 1.

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/config.h"
#include "ostravel/resolve/api.h"

namespace vireline::ostravel::beat {

using ProgressText = std::function<void(const std::string&)>;

// The result record: timeline_name, bpm, n_cuts, n_clips_used, n_clips_total, n_rejected, bins
// (bin name -> clips), plus fps (the new timeline's rate) and n_placed (video records placed).
// Raises std::runtime_error (or resolve::ResolveConnectionError) with a French sentence;
// nothing reaches Resolve before the clips are chosen.
nlohmann::json process_folder(const resolve::Resolve& resolve, const std::filesystem::path& source_folder,
                              const std::filesystem::path& music_path,
                              const fondation::config::BeatSettings& settings = {}, const ProgressText& progress = {});

}  // namespace vireline::ostravel::beat
