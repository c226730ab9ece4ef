#pragma once
// Finding the media-pool item of a file after an import, and its frame count.

#include <map>
#include <optional>
#include <string>

#include "ostravel/resolve/api.h"

namespace vireline::ostravel::resolve {

// The item stored under exactly `path`, else the first whose path has the same file name
// (Resolve reports paths its own way: symbolic links followed, volume letter case normalised),
// else nothing.
std::optional<MediaPoolItem> item_du_chemin(const std::map<std::string, MediaPoolItem>& items_by_path,
                                            const std::string& path);

// The clip's frame count ("Frames"), or nothing when Resolve does not say.
std::optional<std::int64_t> images_du_clip(const MediaPoolItem& item);

}  // namespace vireline::ostravel::resolve
