/*
 * Matches a file path to its media-pool item and reads a clip's length, answering with nothing
 * when either cannot be found.
 */
#include "ostravel/resolve/correspondance.h"

#include <cmath>
#include <filesystem>

namespace vireline::ostravel::resolve {

std::optional<MediaPoolItem> item_du_chemin(const std::map<std::string, MediaPoolItem>& items_by_path,
                                            const std::string& path) {
    if (auto it = items_by_path.find(path); it != items_by_path.end()) return it->second;
    const std::string name = std::filesystem::path(path).filename().string();
    // The map is sorted by path, so when two folders both hold A001.mov, the path that sorts first
    // wins.
    for (const auto& [p, item] : items_by_path) {
        if (std::filesystem::path(p).filename().string() == name) return item;
    }
    return std::nullopt;
}

std::optional<std::int64_t> images_du_clip(const MediaPoolItem& item) {
    if (!item) return std::nullopt;
    const auto frames = Valeur(item.GetClipProperty("Frames")).nombre();
    if (!frames || *frames <= 0) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(*frames));
}

}  // namespace vireline::ostravel::resolve
