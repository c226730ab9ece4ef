// Cost of the colour passes over 20 shots (10 in video gamma, 10 in V-Log, 1280×720 HEVC
// 10-bit, a key frame every 2 s) against the simulated Resolve, with the reference measured in
// the same run: the bare grabs of the same 60 frames, one `ffmpeg -ss T -i F -frames:v 1` each.
// Target: ratio ≤ 1.2.
//
//   bench_colo [SECONDES_PAR_PLAN]   (default 8)

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ostravel/couleur/colo.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/resolve/simulateur.h"

namespace fs = std::filesystem;
using namespace vireline::ostravel;

namespace {

// Runs `travail` exactly once and returns its wall time. The clock is monotonic, so a system time
// change can't skew a figure; results leave the callable through its captures, as the return value
// is the duration.
template <class F>
double secondes(F&& travail) {
    const auto debut = std::chrono::steady_clock::now();
    travail();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
}

// Makes one test clip. `log` picks both the filter (a shifted luma range or a slight colour cast)
// and, further down, the V-Log metadata. At 25 pictures per second, keyint=50 gives the 2 s
// between key frames.
void generer(const std::string& ffmpeg, const fs::path& sortie, const std::string& duree, bool log) {
    fs::create_directories(sortie.parent_path());
    // clang-format off
    std::vector<std::string> a{ffmpeg, "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                               "testsrc2=size=1280x720:rate=25", "-t", duree, "-vf",
                               log ? "lutrgb=r=val+5:b=val-4,noise=alls=6:allf=t"
                                   : "colorchannelmixer=rr=1.06:bb=0.95,noise=alls=6:allf=t",
                               "-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error:keyint=50",
                               "-pix_fmt", "yuv420p10le", "-tag:v", "hvc1"};
    // clang-format on
    if (log) a.insert(a.end(), {"-metadata", "comment=<CaptureGamma>V-Log</CaptureGamma>"});
    // The output name goes last because ffmpeg applies options to the file that follows them; the
    // metadata must already be in the list.
    a.push_back(sortie.string());
    if (fondation::run(a).returncode != 0) {
        std::fprintf(stderr, "échec de ffmpeg\n");
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double duree = argc > 1 ? std::stod(argv[1]) : 8.0;
    const std::string ffmpeg = fondation::find_tool("ffmpeg");
    const fs::path dossier = fs::temp_directory_path() / "vireline_bench_colo";
    // Clears what an interrupted run left under this fixed name, LUT folder included.
    fs::remove_all(dossier);
    std::vector<fs::path> fichiers;
    for (int i = 0; i < 20; ++i) {
        const fs::path f = dossier / "rushs" / ("P" + std::to_string(1000 + i) + ".mov");
        // Odd indices are V-Log: P1000 is video gamma, P1001 V-Log, and so on, ten of each.
        generer(ffmpeg, f, fondation::decimales(duree, 2), i % 2 == 1);
        fichiers.push_back(f);
    }

    // The reference: the same frames, one bare grab each.
    double reference = secondes([&] {
        // Each grab sits in the middle of a third of the clip: for 8 s, at about 1.33, 4 and 6.67
        // s.
        for (const auto& f : fichiers)
            for (int k = 0; k < 3; ++k)
                fondation::run({ffmpeg, "-v", "error", "-ss", fondation::decimales(duree * (k + 0.5) / 3, 2), "-i",
                                f.string(), "-frames:v", "1", "-f", "null", "-"});
    });

    resolve::Simulateur::Options o;
    // Must be the same folder as VIRELINE_RESOLVE_LUT_DIR below, so that the simulator and the
    // passes are given one LUT location.
    o.dossier_lut_maitre = dossier / "LUT";
    resolve::Simulateur sim(o);
    resolve::Simulateur::Scenario s;
    s.fichiers = fichiers;
    sim.installer(s);
    couleur::OptionsColo options;
    options.env = fondation::Environnement::fixe(fondation::Systeme::Autre, dossier / "home",
                                                 {{"VIRELINE_RESOLVE_LUT_DIR", (dossier / "LUT").string()}});
    options.ffmpeg = ffmpeg;
    int corriges = 0;
    // Both passes run in turn on the same simulator, whose set-up stays outside the timing. The
    // two counts have different keys and add up to one total.
    const double passes = secondes([&] {
        corriges += couleur::balancer(sim.scriptapp(), "709", {}, options)["corriges"].get<int>();
        corriges += couleur::balancer(sim.scriptapp(), "log", {}, options)["convertis"].get<int>();
    });
    std::printf("20 plans de %.1f s (HEVC 10 bits 1280x720) : %d changés\n", duree, corriges);
    std::printf("passes 709 + log : %.2f s ; 60 extractions ffmpeg nues : %.2f s ; rapport %.2f (cible <= 1,2)\n",
                passes, reference, passes / reference);
    fs::remove_all(dossier);
    // The target is only printed: the exit code is 0 whatever the ratio.
    return 0;
}
