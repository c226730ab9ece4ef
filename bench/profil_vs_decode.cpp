// Time of the shot measurement profile on a 60 s 1080p shot, against a bare decode of the same
// file and against the same statistics measured at full size, all in one run.
//
//   bench_profil_vs_decode [CLIP]   (without CLIP, a 60 s 1080p H.264 shot is generated)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ostravel/coupe/mesure.h"
#include "ostravel/fondation/ffmpeg.h"

namespace fs = std::filesystem;
using namespace vireline::ostravel;
using namespace vireline::ostravel::fondation;

namespace {

// Runs `travail` once and gives its wall time in seconds; whatever the callable returns is
// dropped, so results must leave through captures.
template <class F>
double secondes(F&& travail) {
    const auto debut = std::chrono::steady_clock::now();
    travail();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
}

// Runs a command to its end and stops the program with status 1 if it fails, so a failed run never
// enters the figures.
void lancer(const std::vector<std::string>& commande) {
    const RunResult r = run(commande);
    if (r.returncode != 0) {
        std::fprintf(stderr, "échec de %s :\n%s\n", commande[1].c_str(), r.stderr_text.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string ffmpeg = find_tool("ffmpeg");
    fs::path dossier;
    fs::path clip;
    if (argc > 1) {
        clip = argv[1];
    } else {
        // The process id keeps simultaneous runs apart. `dossier` stays empty when a clip is
        // given, which the clean-up at the end relies on.
        dossier = fs::temp_directory_path() / ("vireline_bench_profil_" + std::to_string(::getpid()));
        fs::create_directories(dossier);
        clip = dossier / "plan_1080p_60s.mp4";
        std::printf("Génération d'un plan de 60 s en 1080p…\n");
        // Flushed because a buffered line could otherwise appear only after the long encoding.
        std::fflush(stdout);
        // clang-format off
        lancer({ffmpeg, "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                "testsrc2=size=1920x1080:rate=25", "-t", "60", "-vf", "noise=alls=6:allf=t", "-c:v", "libx264",
                "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip.string()});
        // clang-format on
    }

    // `-an` leaves the sound out and the null output discards the frames, so hardly more than
    // video decoding is timed.
    const double decodage = secondes([&] {
        lancer({ffmpeg, "-hide_banner", "-loglevel", "error", "-i", clip.string(), "-an", "-f", "null", "-"});
    });
    std::size_t n = 0;
    const double mesure = secondes([&] { n = coupe::profil(clip.string()).size(); });
    // There is no scaling here: the filters see full-size pictures, four per second, about 240 for
    // 60 s. `metadata=print` logs at info level, hence the louder log setting than in the other
    // runs.
    const double pleine_taille = secondes([&] {
        lancer({ffmpeg, "-hide_banner", "-loglevel", "info", "-i", clip.string(), "-an", "-vf",
                "fps=4.0,blurdetect,signalstats,metadata=print", "-f", "null", "-"});
    });

    std::printf("clip                       : %s\n", clip.string().c_str());
    std::printf("décodage nu (-f null)      : %7.2f s\n", decodage);
    std::printf("profil (480 px + 160 px)   : %7.2f s  (%zu mesures)\n", mesure, n);
    std::printf("mesures à pleine taille    : %7.2f s\n", pleine_taille);
    // Above 1, the profile is slower than the decode: 6 s against 4 s prints 1.50. The next ratio
    // is the other way round: above 1, the profile beats the full-size measurement.
    std::printf("profil / décodage nu       : %7.2f\n", mesure / decodage);
    std::printf("pleine taille / profil     : %7.2f\n", pleine_taille / mesure);

    // Only the generated folder is removed, never a clip given by the user. The `error_code`
    // overload keeps a failed removal from throwing.
    if (!dossier.empty()) {
        std::error_code ec;
        fs::remove_all(dossier, ec);
    }
    return 0;
}
