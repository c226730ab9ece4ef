#include "ostravel/visages/image.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "ostravel/beat/media_info.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/visages/constantes.h"

namespace vireline::ostravel::visages {

bool image_fixe(const std::filesystem::path& chemin) {
    static const std::set<std::string> extensions = {".bmp", ".dpx", ".exr", ".jpeg", ".jpg",
                                                     ".png", ".tga", ".tif", ".tiff", ".webp"};
    return extensions.count(beat::lower_extension(chemin)) > 0;
}

std::vector<std::string> arguments_image(const std::string& chemin, double t_s) {
    std::vector<std::string> args = {"-v", "error"};
    // A still is read whole: an input seek, even of 0, leaves some ffmpeg builds (5.1 among
    // them) with no frame at all from a JPEG. Nor is there anything to seek to at 0 in a clip.
    if (!image_fixe(chemin) && t_s > 0) {
        args.insert(args.end(), {"-ss", fmt::format("{:.2f}", t_s)});
    }
    args.insert(args.end(), {"-i", chemin, "-frames:v", "1", "-vf",
                             fmt::format("scale={0}:{1}:force_original_aspect_ratio=decrease,pad={0}:{1}:-1:-1", W, H),
                             "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    return args;
}

std::optional<cv::Mat> image(const std::string& chemin, double t_s) {
    std::vector<std::string> commande = {fondation::find_tool("ffmpeg")};
    auto args = arguments_image(chemin, t_s);
    commande.insert(commande.end(), args.begin(), args.end());
    fondation::RunResult r = fondation::run(commande);
    const size_t attendu = static_cast<size_t>(W) * H * 3;
    if (r.stdout_text.size() != attendu) return std::nullopt;
    cv::Mat frame(H, W, CV_8UC3);
    std::memcpy(frame.data, r.stdout_text.data(), attendu);
    return frame;
}

}  // namespace vireline::ostravel::visages
