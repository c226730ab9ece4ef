/*
 * Asks ffprobe for a file's duration and the number of packets in its first video stream, and
 * turns the JSON answer into optional values. Building the arguments, running the tool and reading
 * the answer are separate functions, so the reading works on plain text without a file.
 */
#include "ostravel/montage/images_reelles.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"

namespace vireline::ostravel::montage {

std::vector<std::string> arguments_images_reelles(const std::string& chemin) {
    // Counting packets reads through the file but decodes no picture, which is much quicker than
    // counting decoded frames.
    return {"-v",
            "error",
            "-select_streams",
            "v:0",
            "-count_packets",
            "-show_entries",
            "stream=nb_read_packets:format=duration",
            "-of",
            "json",
            chemin};
}

DureeEtImages lire_duree_et_images(const std::string& json_ffprobe) {
    DureeEtImages out;
    // With exceptions turned off, malformed text gives a discarded value that is not an object, so
    // the result stays empty.
    const auto j = nlohmann::json::parse(json_ffprobe, nullptr, false);
    if (!j.is_object()) return out;
    // ffprobe writes both as text; read them as machine text whatever the process locale.
    const auto texte = [](const nlohmann::json& objet, const char* cle) -> std::string {
        const auto it = objet.find(cle);
        return it != objet.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Duration and count are read independently; either can be present without the other.
    if (const auto f = j.find("format"); f != j.end() && f->is_object())
        if (const auto d = fondation::lire_reel(texte(*f, "duration")); d && std::isfinite(*d) && *d > 0)
            out.duree_s = d;
    // Only a positive whole count is kept: "250" gives 250, while "0" or "12.5" leaves it empty.
    if (const auto s = j.find("streams"); s != j.end() && s->is_array() && !s->empty() && s->front().is_object())
        if (const auto n = fondation::lire_reel(texte(s->front(), "nb_read_packets"));
            n && *n > 0 && *n == std::floor(*n))
            out.images = static_cast<std::int64_t>(*n);
    return out;
}

DureeEtImages duree_et_images(const std::string& chemin) {
    std::vector<std::string> commande = {fondation::find_tool("ffprobe")};
    auto args = arguments_images_reelles(chemin);
    commande.insert(commande.end(), args.begin(), args.end());
    const fondation::RunResult r = fondation::run(commande);
    if (r.returncode != 0) return {};
    return lire_duree_et_images(r.stdout_text);
}

std::optional<std::int64_t> images_reelles(const std::string& chemin) { return duree_et_images(chemin).images; }

}  // namespace vireline::ostravel::montage
