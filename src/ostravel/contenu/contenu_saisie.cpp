/*
 * Builds and runs one ffmpeg command that writes a single scaled JPEG, then judges success by the
 * exit code and by the file it left.
 */
#include "ostravel/contenu/contenu_saisie.h"

#include <fmt/format.h>

#include "ostravel/fondation/ffmpeg.h"

namespace vireline::ostravel::contenu {

namespace fs = std::filesystem;

std::vector<std::string> arguments_saisie(const std::string& chemin, double instant_s, const fs::path& sortie) {
    // With -ss ahead of -i, ffmpeg seeks in the input instead of decoding up to the instant;
    // 12.346 is passed as 12.35.
    return {"-y",
            "-v",
            "error",
            "-ss",
            fmt::format("{:.2f}", instant_s),
            "-i",
            chemin,
            "-frames:v",
            "1",
            "-vf",
            "scale=640:-2",
            "-q:v",
            "4",
            sortie.string()};
}

bool saisir_image(const std::string& chemin, double instant_s, const fs::path& sortie) {
    std::vector<std::string> commande = {fondation::find_tool("ffmpeg")};
    auto args = arguments_saisie(chemin, instant_s, sortie);
    commande.insert(commande.end(), args.begin(), args.end());
    fondation::RunResult r = fondation::run(commande);
    std::error_code ec;
    // ffmpeg can exit with 0 yet write no frame, hence the file tests.
    return r.returncode == 0 && fs::is_regular_file(sortie, ec) && fs::file_size(sortie, ec) > 0 && !ec;
}

}  // namespace vireline::ostravel::contenu
