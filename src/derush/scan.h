#pragma once
// Recursive scans of a folder of rushes: the videos to analyse and the photos to set apart.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vireline::derush {

inline constexpr const char* REPORT_NAME = "Ostravel_derush.csv";
inline constexpr const char* UNDO_NAME = "Ostravel_derush_undo.csv";
inline constexpr const char* DOSSIER_PHOTOS = "Photos";
// Where the Premiere export writes its XML, bars picture, layers file and panel: a re-run of
// the sorter leaves that folder alone (its picture is not a photo to move, nor its files rushes).
inline constexpr const char* DOSSIER_PREMIERE = "Premiere";

const std::set<std::string>& EXTENSIONS_PHOTO();

// Video files under `root`, skipping the quality-category folders, "Premiere" and hidden entries; each
// folder's own files before those of its sub-folders, names in code-point order.
std::vector<std::filesystem::path> find_video_files_recursive(const std::filesystem::path& root);

// Photo files under `root`, skipping "Photos", "Premiere" and hidden entries.
std::vector<std::filesystem::path> trouver_photos(const std::filesystem::path& root);

}  // namespace vireline::derush
