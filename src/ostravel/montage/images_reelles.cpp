#include "ostravel/montage/images_reelles.h"

#include <charconv>

#include "ostravel/ffmpeg.h"

namespace vireline::ostravel::montage {

std::vector<std::string> arguments_images_reelles(const std::string& chemin) {
    return {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries", "stream=nb_read_packets",
            "-of", "default=noprint_wrappers=1:nokey=1", chemin};
}

std::optional<std::int64_t> images_reelles(const std::string& chemin) {
    std::vector<std::string> commande = {find_tool("ffprobe")};
    auto args = arguments_images_reelles(chemin);
    commande.insert(commande.end(), args.begin(), args.end());
    RunResult r = run(commande);
    if (r.returncode != 0) return std::nullopt;
    const std::string& t = r.stdout_text;
    const std::size_t debut = t.find_first_of("0123456789");
    if (debut == std::string::npos) return std::nullopt;
    std::int64_t n = 0;
    auto [fin, ec] = std::from_chars(t.data() + debut, t.data() + t.size(), n);
    if (ec != std::errc() || n <= 0) return std::nullopt;
    return n;
}

}  // namespace vireline::ostravel::montage
