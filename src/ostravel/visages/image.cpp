#include "ostravel/visages/image.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/visages/constantes.h"

namespace vireline::ostravel::visages {

std::vector<std::string> arguments_image(const std::string& chemin, double t_s) {
    return {"-v",  "error",
            "-ss", fmt::format("{:.2f}", std::max(t_s, 0.0)),
            "-i",  chemin,
            "-frames:v", "1",
            "-vf", fmt::format("scale={0}:{1}:force_original_aspect_ratio=decrease,pad={0}:{1}:-1:-1", W, H),
            "-f",  "rawvideo",
            "-pix_fmt", "bgr24",
            "-"};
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
