// Synchronisation of three 20-minute camera recordings against a 60-minute reference, printed
// with the time ffmpeg alone takes to decode the same files (one after the other, and two at a
// time as the synchronisation does).
//
//   bench_synchro [media folder]
//
// Target: under 10 s for the whole synchronisation on this machine's 2 cores. The media (a
// non-repeating "live set" and three coloured, offset camera recordings, AAC 48 kHz stereo)
// are generated on the first run and kept in the media folder (default: the temporary folder).
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "media_genere.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/multicam/sync.h"

namespace fs = std::filesystem;
using namespace vireline;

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
    std::string name;
    double offset_s;
    std::string colour;
};

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vireline_bench_synchro";
    fs::create_directories(dir);

    // 124 BPM kicks whose strength is drawn anew on every beat, over a crowd whose level is
    // drawn anew at irregular moments (two unrelated 2.3 s and 3.7 s clocks) and drifts slowly.
    // Nothing repeats within the hour: smooth formulas do (sin(b * b) is locally periodic, and
    // sines of 13.7, 5.3 and 97.1 s all come back in phase after 3206.6 s).
    const std::string b = "floor(t*124/60)";
    const std::string h = "(t-" + b + "*60/124)";
    auto draw = [](const std::string& n) { return "mod(abs(sin(" + n + "*12.9898)*43758.5453),1)"; };
    const std::string drums = "aevalsrc=exprs='0.6*(0.3+0.7*" + draw(b) + ")*sin(2*PI*(55*" + h + "+3*(1-exp(-40*" + h +
                              "))))*exp(-9*" + h + ")':s=8000:d=3600";
    const std::string crowd = "anoisesrc=d=3600:c=pink:r=8000:a=0.2:seed=7,volume='0.4+0.2*" + draw("floor(t/2.3)") +
                              "+0.2*" + draw("floor(t/3.7)+1000") + "+0.1*sin(2*PI*t/97.1)':eval=frame";
    const fs::path reference = dir / "reference_60min_v4.m4a";
    ffmpeg_or_die({"-f", "lavfi", "-i", drums, "-f", "lavfi", "-i", crowd, "-filter_complex",
                   "[0:a][1:a]amix=inputs=2:normalize=0,aresample=48000,pan=stereo|c0=c0|c1=c0[a]", "-map", "[a]",
                   "-c:a", "aac", "-b:a", "128k"},
                  reference);

    const std::vector<Camera> cameras = {
        {"camera_a_debut_avant", -4.567, "highpass=f=250"},
        {"camera_b_milieu", 1234.561, "lowpass=f=700"},
        {"camera_c_fin", 2399.993, "volume='if(lt(t,400),0.3,1.0)':eval=frame"},
    };
    std::vector<std::string> others;
    for (const auto& c : cameras) {
        const fs::path out = dir / (c.name + "_20min_v4.mp4");
        std::vector<std::string> args = {"-i", reference.string()};
        std::string graph;
        if (c.offset_s >= 0) {
            graph = "[0:a]atrim=start=" + std::to_string(c.offset_s) + ":duration=1200,asetpts=PTS-STARTPTS," +
                    c.colour + "[a]";
        } else {
            args.insert(args.end(), {"-f", "lavfi", "-i",
                                     "anoisesrc=d=" + std::to_string(-c.offset_s) +
                                         ":c=brown:r=48000:a=0.05,"
                                         "pan=stereo|c0=c0|c1=c0"});
            graph = "[1:a][0:a]concat=n=2:v=0:a=1,atrim=duration=1200," + c.colour + "[a]";
        }
        args.insert(args.end(), {"-filter_complex", graph, "-map", "[a]", "-ar", "48000", "-ac", "2", "-c:a", "aac",
                                 "-b:a", "128k"});
        ffmpeg_or_die(args, out);
        others.push_back(out.string());
    }

    // Context: ffmpeg alone decoding the same files to the same 8 kHz mono samples.
    std::vector<std::string> all = {reference.string()};
    all.insert(all.end(), others.begin(), others.end());
    auto decode = [](const std::string& path) {
        ostravel::fondation::RunOptions options;
        options.keep_stdout = false;
        options.on_stdout = [](std::string_view) {};
        ostravel::fondation::run({ostravel::fondation::find_tool("ffmpeg"), "-y", "-hide_banner", "-loglevel", "error",
                                  "-i", path, "-f", "s16le", "-acodec", "pcm_s16le", "-ac", "1", "-ar", "8000", "-"},
                                 options);
    };
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& path : all) decode(path);
    const double decode_serial = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    {
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&] {
                for (std::size_t k; (k = next++) < all.size();) decode(all[k]);
            });
        }
        for (auto& t : threads) t.join();
    }
    const double decode_parallel = seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    const auto results = ostravel::multicam::sync_to_reference(reference.string(), others);
    const double sync_s = seconds_since(t0);

    std::printf("fichier                         décalage vrai   trouvé        écart     score\n");
    double worst_ms = 0.0;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const auto& r = results.at(others[i]);
        const double error_ms = (r.offset - cameras[i].offset_s) * 1000.0;
        worst_ms = std::max(worst_ms, std::abs(error_ms));
        std::printf("%-30s %+12.3f s %+12.3f s %+8.1f ms   %.2f\n", cameras[i].name.c_str(), cameras[i].offset_s,
                    r.offset, error_ms, r.score);
    }
    std::printf("\nsynchronisation 60 min + 3 x 20 min : %.2f s (cible < 10 s)\n", sync_s);
    std::printf("décodage ffmpeg seul des mêmes fichiers : %.2f s un par un, %.2f s deux à la fois\n", decode_serial,
                decode_parallel);
    std::printf("rapport synchronisation / décodage deux à la fois : %.2f ; plus grand écart : %.1f ms\n",
                sync_s / decode_parallel, worst_ms);
    return sync_s < 10.0 ? 0 : 1;
}
