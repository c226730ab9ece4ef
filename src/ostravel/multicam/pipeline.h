#pragma once
// The multicam edit, two ways in and one assembly: the cameras read from the timeline open in
// Resolve (one per video track, already in sync), or from a folder with one sub-folder per
// camera, synchronised by sound and imported into bins. Then the beats and intensity of the
// reference sound choose a camera shot by shot, written as one segment per shot on video track
// 1 of a NEW timeline with the reference sound on audio track 1. The open timeline is never
// changed.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/config.h"
#include "ostravel/multicam/from_timeline.h"
#include "ostravel/resolve/api.h"

namespace vireline::ostravel::multicam {

// Result record of either mode: timeline_name, reference, bpm, n_shots, duration, angles
// (camera -> role label), shots_per_angle, airtime, sections, skipped, sync (folder mode: one
// entry per file compared, with file, angle, offset and score).
nlohmann::json process_active_timeline(const resolve::Resolve& resolve,
                                       const fondation::config::MulticamSettings& settings = {},
                                       const ProgressText& progress = {});

// `reference_sound` empty: the longest camera file is the reference. A reference that cannot be
// decoded stops the run before anything is imported.
nlohmann::json process_multicam(const resolve::Resolve& resolve, const std::filesystem::path& rushes_folder,
                                const std::filesystem::path& reference_sound,
                                const fondation::config::MulticamSettings& settings = {},
                                const ProgressText& progress = {});

}  // namespace vireline::ostravel::multicam
