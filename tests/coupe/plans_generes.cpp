/*
 * Builds test clips by handing ffmpeg arguments to generated_media. One looped Mandelbrot still
 * feeds plan_genere, which adds the filter chain, the optional tone and the x264 settings; the
 * other functions only choose name, length and filters.
 */
#include "plans_generes.h"

#include <vector>

#include "support/media.h"

namespace vireline::test {

namespace {

std::filesystem::path grande_image() {
    return generated_media("mandelbrot_1920x1080.png",
                           {"-f", "lavfi", "-i", "mandelbrot=size=1920x1080:start_scale=1.5", "-frames:v", "1"});
}

}  // namespace

std::filesystem::path plan_genere(const std::string& name, double seconds, const std::string& crop_and_filters,
                                  bool tone) {
    std::vector<std::string> args = {"-loop", "1", "-framerate", "25", "-i", grande_image().string()};
    // The sine is a second input, so it has to come before the output options added next.
    if (tone) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000"});
    args.insert(args.end(), {"-t", std::to_string(seconds), "-vf", crop_and_filters, "-c:v", "libx264", "-preset",
                             "veryfast", "-crf", "20", "-pix_fmt", "yuv420p", "-r", "25"});
    if (tone) args.insert(args.end(), {"-c:a", "aac", "-shortest"});
    return generated_media(name + ".mp4", args);
}

std::filesystem::path plan_fixe() { return plan_genere("coupe_fixe_10s", 10.0, CADRE_FIXE + "," + GRAIN); }

std::filesystem::path plan_bouts_flous() {
    return plan_genere("coupe_bouts", 10.0, CADRE_FIXE + "," + GRAIN + ",boxblur=10:3:enable='lt(t,1)+gt(t,9)'");
}

std::filesystem::path plan_broll_fixe() {
    return plan_genere("coupe_broll_fixe", 20.0,
                       CADRE_FIXE + ",noise=alls=8:allf=t,noise=alls=6:allf=t:enable='gte(t,10)'");
}

std::filesystem::path plan_glissant() {
    // n counts frames from 0. The last of 150 frames, n = 149, puts the window at x = 896, y =
    // 498, so its far corner (1536, 858) stays inside the 1920×1080 picture.
    return plan_genere("coupe_glissement", 6.0, "crop=640:360:x='300+4*n':y='200+2*n'");
}

}  // namespace vireline::test
