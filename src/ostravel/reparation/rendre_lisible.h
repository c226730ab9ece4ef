#pragma once
// The last step of the pro-camera repair: the rebuilt file re-encoded to ProRes so that damaged
// frames become copies of the previous one.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vireline::ostravel::reparation {

struct Lisible {
    std::int64_t images = 0;
    std::int64_t abimees = 0;
    std::filesystem::path sortie;
};

// Re-encodes `repare` to ProRes 422 HQ 10-bit into `sortie` (written under a hidden temporary
// name, placed when complete and checked, never over an existing file), unreadable frames
// replaced by the previous one, exactly `images_attendues` frames (the index's count when not
// given), the same rate and all the sound.
Lisible rendre_lisible(const std::filesystem::path& repare, const std::filesystem::path& sortie,
                       std::optional<std::int64_t> images_attendues = std::nullopt);

// Raises (French text) when the repair cannot work here: ffmpeg or ffprobe missing, or an ffmpeg
// without the ProRes encoder or the tpad filter the re-encode needs.
void verifier_outils();

}  // namespace vireline::ostravel::reparation
