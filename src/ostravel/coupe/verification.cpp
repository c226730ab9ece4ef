/*
 * Checks that the trimming can run on this machine: first the ffmpeg filters, then the slide
 * estimate on a synthetic pair of images.
 */
#include "ostravel/coupe/verification.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostravel/coupe/glissement.h"
#include "ostravel/fondation/capacites_ffmpeg.h"
#include "ostravel/fondation/ffmpeg.h"

namespace vireline::ostravel::coupe {

void verifier_decoupe() {
    // These are the filters named in the graph of profil_arguments, so the two lists must change
    // together.
    const auto absents =
        fondation::absents_de_ffmpeg(fondation::find_tool("ffmpeg"), fondation::ListeFfmpeg::Filtres,
                                     {"blurdetect", "signalstats", "metadata", "split", "fps", "scale", "format"});
    if (!absents.empty()) {
        throw std::runtime_error("ffmpeg n'a pas le filtre « " + absents.front() +
                                 " » : mets ffmpeg à jour (version 5 ou plus).");
    }

    // A blotchy pseudo-random pattern (fixed seed) whose content moves 8 pixels to the right
    // must read as dx = 8.
    constexpr int h = 48, w = 64, marge = 16, pas = 8;
    constexpr int H = h + 2 * marge, W = w + 2 * marge;
    std::vector<double> motif(H * W);
    std::uint32_t etat = 12345u;
    for (double& v : motif) {
        // Unsigned arithmetic wraps modulo 2^32, so the pattern is the same on every machine; the
        // top byte gives values from 0 to 255.
        etat = etat * 1664525u + 1013904223u;
        v = static_cast<double>(etat >> 24);
    }
    std::vector<double> lisse(H * W, 0.0);
    for (int y = 1; y + 1 < H; ++y) {
        for (int x = 1; x + 1 < W; ++x) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) lisse[y * W + x] += motif[(y + dy) * W + x + dx] / 9.0;
            }
        }
    }
    std::vector<double> a(h * w), b(h * w);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            a[y * w + x] = lisse[(y + marge) * W + x + marge];
            // Column 28 of b and column 20 of a both read column 36 of the smoothed pattern, hence
            // the move of 8 to the right. The margin of 16 keeps these reads inside the pattern
            // and off its border, which stays at zero.
            b[y * w + x] = lisse[(y + marge) * W + x + marge - pas];
        }
    }
    const Decalage d = correlation_de_phase(a, b, h, w);
    if (d.dx != pas || d.dy != 0) {
        throw std::runtime_error("La mesure du mouvement de la caméra donne un résultat faux (" + std::to_string(d.dx) +
                                 ", " + std::to_string(d.dy) + " au lieu de " + std::to_string(pas) + ", 0).");
    }
}

}  // namespace vireline::ostravel::coupe
