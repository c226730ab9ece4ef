// The multicam from a folder of three 5-minute cameras (tiny pictures, AAC sound), against the
// simulated Resolve, timed beside the sound decodes it cannot do without: each camera's sound
// once at 8 kHz for the synchronisation (two at a time, as it runs) and the reference once at
// 22.05 kHz for the beats. Both measured in this run.
//
//   bench_multicam_dossier [media folder]
//
// Target: pipeline ≤ 1.3 × those decodes. The media are generated on the first run and kept in
// the media folder (default: the temporary folder).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "media_genere.h"
#include "ostravel/beat/detect.h"
#include "ostravel/fondation/decodage_pcm.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/multicam/pipeline.h"
#include "ostravel/multicam/sync.h"
#include "ostravel/resolve/simulateur.h"

namespace fs = std::filesystem;
using namespace vireline::ostravel;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void ffmpeg_or_die(const std::vector<std::string>& args, const fs::path& output) {
    if (fs::exists(output)) return;
    std::fprintf(stderr, "génération de %s…\n", output.c_str());
    if (const auto erreur = vireline::bench::generer_media(args, output)) {
        std::fprintf(stderr, "ffmpeg a échoué : %s\n", erreur->c_str());
        std::exit(1);
    }
}

struct Camera {
    std::string folder;
    double offset_s;
};

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vireline_bench_multicam";
    constexpr double CAMERA_S = 300.0;

    // A live set nothing repeats in (kick strength and crowd level drawn anew), 48 kHz.
    const std::string b = "floor(t*124/60)";
    const std::string h = "(t-" + b + "*60/124)";
    auto draw = [](const std::string& n) { return "mod(abs(sin(" + n + "*12.9898)*43758.5453),1)"; };
    const std::string drums = "aevalsrc=exprs='0.6*(0.3+0.7*" + draw(b) + ")*sin(2*PI*(55*" + h + "+3*(1-exp(-40*" + h +
                              "))))*exp(-9*" + h + ")':s=48000:d=340";
    const std::string crowd = "anoisesrc=d=340:c=pink:r=48000:a=0.2:seed=7,volume='0.4+0.3*" + draw("floor(t/2.3)") +
                              "+0.2*" + draw("floor(t/3.7)+1000") + "':eval=frame";
    const fs::path set = dir / "live_set_340s.wav";
    ffmpeg_or_die({"-f", "lavfi", "-i", drums, "-f", "lavfi", "-i", crowd, "-filter_complex",
                   "[0:a][1:a]amix=inputs=2:normalize=0[a]", "-map", "[a]", "-c:a", "pcm_s16le"},
                  set);

    const std::vector<Camera> cameras = {{"A_FACE", 0.0}, {"B_PUBLIC", 12.34}, {"C_DOS", 27.9}};
    std::vector<std::string> files;
    for (const auto& c : cameras) {
        const fs::path out = dir / "Concert" / c.folder / (c.folder + ".mov");
        // clang-format off
        ffmpeg_or_die({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-ss", fondation::decimales(c.offset_s, 3),
                       "-t", fondation::decimales(CAMERA_S, 3), "-i", set.string(), "-map", "0:v", "-map", "1:a",
                       "-af", "highpass=f=120", "-t", fondation::decimales(CAMERA_S, 3), "-c:v", "libx264", "-preset",
                       "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-ac", "2"},
                      out);
        // clang-format on
        files.push_back(out.string());
    }

    // The decodes the run needs: every camera at 8 kHz, two at a time, then the reference (the
    // longest camera, the first on a tie) at 22.05 kHz.
    auto needed_decodes = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&] {
                for (std::size_t k; (k = next++) < files.size();)
                    fondation::decoder_pcm_mono(files[k], multicam::SAMPLE_RATE);
            });
        }
        for (auto& t : threads) t.join();
        fondation::decoder_pcm_mono(files.front(), beat::SAMPLE_RATE);
        return seconds_since(t0);
    };

    auto pipeline = [&](nlohmann::json& result) {
        resolve::Simulateur sim;
        const auto t0 = std::chrono::steady_clock::now();
        // Each progress line with the time it came, on the error output: where the time goes.
        result = multicam::process_multicam(sim.scriptapp(), dir / "Concert", {}, {}, [&](const std::string& line) {
            std::fprintf(stderr, "%7.2f s  %s\n", seconds_since(t0), line.c_str());
        });
        return seconds_since(t0);
    };

    needed_decodes();  // warms the page cache for both
    nlohmann::json result;
    const double decodes_1 = needed_decodes();
    const double pipeline_s = pipeline(result);
    const double decodes_2 = needed_decodes();
    const double decodes_s = 0.5 * (decodes_1 + decodes_2);

    std::printf("multicam depuis un dossier, 3 caméras × 5 min (64×48, AAC), simulateur Resolve\n");
    for (const auto& s : result["sync"])
        std::printf("  %-14s décalage %+8.3f s  score %.2f\n", s["file"].get<std::string>().c_str(),
                    s["offset"].get<double>(), s["score"].get<double>());
    std::printf("  %d plans, %.1f BPM, timeline « %s »\n", result["n_shots"].get<int>(), result["bpm"].get<double>(),
                result["timeline_name"].get<std::string>().c_str());
    std::printf("décodages nécessaires (3 × 8 kHz deux à la fois + référence à 22,05 kHz) : %.2f s (%.2f / %.2f)\n",
                decodes_s, decodes_1, decodes_2);
    std::printf("multicam complet : %.2f s\n", pipeline_s);
    const double ratio = pipeline_s / decodes_s;
    std::printf("rapport multicam / décodages nécessaires : %.2f (cible ≤ 1,3)\n", ratio);
    return ratio <= 1.3 ? 0 : 1;
}
