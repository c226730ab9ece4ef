/*
 * Runs ffmpeg to get small raw frames on its standard output and turns the bytes into reals.
 * images first tries all the times in a single process and falls back to image, one process per
 * time, when the output is not complete. Success is judged by the byte count alone, which is why
 * the size in the filters and the constants have to agree.
 */
#include "ostravel/couleur/image.h"

#include <algorithm>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"

namespace vireline::ostravel::couleur {

namespace {

// Three channels of two bytes per pixel: 480 × 270 × 6 = 777,600 bytes.
constexpr std::size_t OCTETS_IMAGE = static_cast<std::size_t>(LARGEUR_IMAGE) * HAUTEUR_IMAGE * 6;

std::string instant(double t) { return fondation::decimales(std::max(t, 0.0), 2); }

// Low byte first, as rgb48le says: bytes 00 80 make 32768, or about 0.500008. Nothing is checked
// here, so the caller must make sure a full frame follows debut.
Pixels decoder(const std::string& octets, std::size_t debut) {
    Pixels out(static_cast<std::size_t>(LARGEUR_IMAGE) * HAUTEUR_IMAGE);
    const auto* p = reinterpret_cast<const unsigned char*>(octets.data()) + debut;
    for (std::size_t i = 0; i < out.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const unsigned v = p[(i * 3 + c) * 2] | (static_cast<unsigned>(p[(i * 3 + c) * 2 + 1]) << 8);
            out[i][c] = v / 65535.0;
        }
    return out;
}

}  // namespace

std::vector<std::string> arguments_image(const std::string& ffmpeg, const std::filesystem::path& chemin, double t) {
    return {ffmpeg,          "-v",        "error", "-nostdin", "-ss",           instant(t), "-i",
            chemin.string(), "-frames:v", "1",     "-vf",      "scale=480:270", "-f",       "rawvideo",
            "-pix_fmt",      "rgb48le",   "-"};
}

std::optional<Pixels> image(const std::string& ffmpeg, const std::filesystem::path& chemin, double t) {
    const auto r = fondation::run(arguments_image(ffmpeg, chemin, t));
    if (r.stdout_text.size() != OCTETS_IMAGE) return std::nullopt;
    return decoder(r.stdout_text, 0);
}

std::vector<Pixels> images(const std::string& ffmpeg, const std::filesystem::path& chemin,
                           const std::vector<double>& temps) {
    std::vector<Pixels> out;
    if (temps.empty()) return out;
    // A single time gains nothing from a filter graph and goes straight to the loop at the end.
    if (temps.size() > 1) {
        std::vector<std::string> args{ffmpeg, "-v", "error", "-nostdin"};
        std::string graphe, entrees;
        for (std::size_t k = 0; k < temps.size(); ++k) {
            // ffmpeg applies these options to the next input only, so they are repeated for each
            // one.
            for (const char* a : {"-an", "-sn", "-dn", "-ss"}) args.emplace_back(a);
            args.push_back(instant(temps[k]));
            args.emplace_back("-i");
            args.push_back(chemin.string());
            const std::string n = std::to_string(k);
            // One frame per input, restarted at time zero. Size and pixel aspect are made equal
            // because concat refuses inputs that differ.
            graphe += "[" + n + ":v:0]trim=end_frame=1,setpts=PTS-STARTPTS,scale=480:270,setsar=1[v" + n + "];";
            entrees += "[v" + n + "]";
        }
        graphe += entrees + "concat=n=" + std::to_string(temps.size()) + ":v=1:a=0[s]";
        args.insert(args.end(),
                    {"-filter_complex", graphe, "-map", "[s]", "-f", "rawvideo", "-pix_fmt", "rgb48le", "-"});
        const auto r = fondation::run(args);
        // A shorter output does not tell which time is missing, so it is dropped entirely and
        // every time is decoded again.
        if (r.stdout_text.size() == OCTETS_IMAGE * temps.size()) {
            for (std::size_t k = 0; k < temps.size(); ++k) out.push_back(decoder(r.stdout_text, k * OCTETS_IMAGE));
            return out;
        }
    }
    // Some time gave no frame (past the end of a short shot, a damaged stretch): one by one.
    for (double t : temps)
        if (auto p = image(ffmpeg, chemin, t)) out.push_back(std::move(*p));
    return out;
}

}  // namespace vireline::ostravel::couleur
