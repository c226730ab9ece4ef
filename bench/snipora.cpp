// Silence detection of the silence cutter over 10 minutes of camera sound (AAC, 48 kHz stereo,
// speech-like bursts and pauses), printed with the time a bare ffmpeg decode of the same sound
// to nothing takes, measured in the same run.
//
//   bench_snipora [media folder]
//
// Target: ratio at most 1.5. Rounds alternate the two measures; the fastest of each is kept,
// and the machine's load average is printed beside the figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "charge_machine.h"
#include "ostravel/fondation/config.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/snipora/audio.h"

namespace fs = std::filesystem;
using namespace vireline;

namespace {

constexpr double DURATION_S = 600.0;
constexpr int ROUNDS = 3;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

fs::path camera_sound(const fs::path& dir) {
    const fs::path out = dir / "son_camera_10min.m4a";
    if (fs::exists(out)) return out;
    std::fprintf(stderr, "génération de %s…\n", out.c_str());
    fs::path part = dir / "son_camera_10min.part.m4a";
    // 3.5 s of voice-like noise, then 1.5 s of near silence, over and over.
    const auto r = ostravel::fondation::run(
        {ostravel::fondation::find_tool("ffmpeg"), "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
         "anoisesrc=c=pink:r=48000:a=0.3:d=600,volume='if(lt(mod(t,5),3.5),1,0.003)':eval=frame,"
         "aformat=channel_layouts=stereo",
         "-c:a", "aac", "-b:a", "192k", part.string()});
    if (r.returncode != 0) {
        std::fprintf(stderr, "ffmpeg a échoué : %s\n", r.stderr_text.c_str());
        std::exit(1);
    }
    fs::rename(part, out);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vireline_bench_snipora";
    fs::create_directories(dir);
    const fs::path sound = camera_sound(dir);
    const ostravel::fondation::config::CutSettings settings;

    double decode_s = 1e9, detect_s = 1e9;
    std::size_t silences = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        auto decode = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            const auto r = ostravel::fondation::run({ostravel::fondation::find_tool("ffmpeg"), "-hide_banner",
                                                     "-nostats", "-i", sound.string(), "-vn", "-f", "null", "-"});
            if (r.returncode != 0) std::exit(1);
            decode_s = std::min(decode_s, seconds_since(t0));
        };
        auto detect = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            const auto used = ostravel::snipora::analyse_used_audio(sound, 0.0, DURATION_S, settings, false);
            detect_s = std::min(detect_s, seconds_since(t0));
            silences = used.silences.size();
        };
        if (round % 2 == 0) {
            decode();
            detect();
        } else {
            detect();
            decode();
        }
    }
    std::printf("10 min de son (AAC 48 kHz stéréo), meilleur de %d passages\n", ROUNDS);
    std::printf("  décodage seul par ffmpeg : %.2f s\n", decode_s);
    std::printf("  détection des silences   : %.2f s (%zu silences)\n", detect_s, silences);
    std::printf("  rapport : %.2f (cible <= 1.5)\n", detect_s / decode_s);
    std::printf("  charge de la machine : %s\n", charge_machine().c_str());
    return 0;
}
