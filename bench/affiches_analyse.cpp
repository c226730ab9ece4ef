// The analysis of one clip with its poster frame kept (taken from the scoring's own decode)
// against the same analysis without, in the same run, two clips at a time as the workers go.
//
//   bench_affiches_analyse [clips=8] [seconds=10]
//
// Target: the analysis with posters costs at most 1.05 times the analysis without.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "derush/affiche.h"
#include "derush/analyse_clip.h"
#include "media_genere.h"

namespace fs = std::filesystem;
using namespace vireline;

namespace {

double deux_a_la_fois(const std::vector<std::string>& clips, const std::function<void(const std::string&)>& travail) {
    std::atomic<size_t> suivant{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> fils;
    for (int i = 0; i < 2; ++i) {
        fils.emplace_back([&] {
            for (size_t k; (k = suivant++) < clips.size();) travail(clips[k]);
        });
    }
    for (auto& f : fils) f.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int nombre = argc > 1 ? std::atoi(argv[1]) : 8;
    const int secondes = argc > 2 ? std::atoi(argv[2]) : 10;
    const fs::path dossier = fs::temp_directory_path() / "vireline_bench_affiches";
    std::vector<std::string> clips;
    const char* sources[] = {"testsrc2", "mandelbrot", "smptehdbars", "rgbtestsrc"};
    for (int i = 0; i < nombre; ++i) {
        const fs::path clip = dossier / ("clip" + std::to_string(i) + "_" + std::to_string(secondes) + "s.mp4");
        const std::string source = std::string(sources[i % 4]) + "=size=1920x1080:rate=25";
        if (auto erreur = bench::generer_media(
                {"-f", "lavfi", "-i", source, "-t", std::to_string(secondes), "-vf",
                 "noise=alls=12:allf=t,format=yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "23"},
                clip)) {
            std::fprintf(stderr, "%s\n", erreur->c_str());
            return 1;
        }
        clips.push_back(clip.string());
    }
    // A support folder of the benchmark's own, emptied before each run with posters.
    const fs::path support = dossier / "support";
    ::setenv("XDG_DATA_HOME", support.c_str(), 1);

    double sans = 0, avec = 0;
    const int tours = 3;  // alternated, to spread the machine's noise over both
    for (int tour = 0; tour < tours; ++tour) {
        sans += deux_a_la_fois(clips, [](const std::string& c) {
            derush::analyser_clip(c, derush::Saisie::une_passe, derush::Affiche::aucune);
        });
        fs::remove_all(support);
        avec += deux_a_la_fois(clips, [](const std::string& c) { derush::analyser_clip(c); });
    }
    int affiches = 0;
    for (const auto& c : clips) affiches += derush::affiche_data_url(c).has_value() ? 1 : 0;
    std::printf("clips: %d x %d s 1080p, 2 at a time, %d rounds, %d posters kept\n", nombre, secondes, tours, affiches);
    std::printf("analysis without posters %8.2f s\n", sans / tours);
    std::printf("analysis with posters    %8.2f s   ratio with/without = %.3f (target <= 1.05)\n", avec / tours,
                avec / sans);
    return affiches == nombre ? 0 : 1;
}
