#pragma once
// Sound files of known loudness made at test time: 1 kHz sines at levels in dBFS (peak), one
// after the other, in the manner of the EBU Tech 3341 test signals, and noise.

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ostravel/fondation/nombres.h"
#include "support/media.h"

namespace vireline::test {

// Segments (level in dBFS, seconds) of a 1 kHz sine, 48 kHz, on `canaux` channels (the same
// signal on each).
inline std::filesystem::path sinus_par_segments(const std::string& nom,
                                                const std::vector<std::pair<double, double>>& segments, int canaux) {
    using ostravel::fondation::decimales;
    std::string amplitude;
    double fin = 0;
    std::string fermeture;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string a = decimales(std::pow(10.0, segments[i].first / 20.0), 8);
        fin += segments[i].second;
        if (i + 1 == segments.size()) {
            amplitude += a;
        } else {
            amplitude += "if(lt(t," + decimales(fin, 3) + ")," + a + ",";
            fermeture += ")";
        }
    }
    const std::string voie = "(" + amplitude + fermeture + ")*sin(2*PI*1000*t)";
    std::string exprs = voie;
    for (int c = 1; c < canaux; ++c) exprs += "|" + voie;
    return generated_media(
        nom + ".wav",
        {"-f", "lavfi", "-i", "aevalsrc=exprs='" + exprs + "':s=48000:d=" + decimales(fin, 3), "-c:a", "pcm_s24le"});
}

// Pink noise at amplitude `amplitude`, `secondes` long, 48 kHz, `canaux` channels.
inline std::filesystem::path bruit_rose(const std::string& nom, double amplitude, double secondes, int canaux) {
    using ostravel::fondation::decimales;
    return generated_media(
        nom + ".wav", {"-f", "lavfi", "-i",
                       "anoisesrc=c=pink:r=48000:seed=7:a=" + decimales(amplitude, 5) + ":d=" + decimales(secondes, 3),
                       "-ac", std::to_string(canaux), "-c:a", "pcm_s16le"});
}

// A camera clip: small moving picture at `fps` with pink noise for its sound.
inline std::filesystem::path clip_camera(const std::string& nom, double amplitude, double secondes, int fps = 25) {
    using ostravel::fondation::decimales;
    return generated_media(nom + ".mov", {"-f",       "lavfi",
                                          "-i",       "testsrc2=size=160x120:rate=" + std::to_string(fps),
                                          "-f",       "lavfi",
                                          "-i",       "anoisesrc=c=pink:r=48000:seed=3:a=" + decimales(amplitude, 5),
                                          "-t",       decimales(secondes, 3),
                                          "-c:v",     "libx264",
                                          "-preset",  "ultrafast",
                                          "-pix_fmt", "yuv420p",
                                          "-c:a",     "pcm_s16le",
                                          "-ac",      "2"});
}

}  // namespace vireline::test
