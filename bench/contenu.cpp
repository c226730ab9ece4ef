// The content reading against the ffmpeg and ffprobe commands it runs, executed bare in the
// same run; and the key-frame floor survey against a full decode of the same clip.
//
//   bench_contenu [seconds=30] [rounds=5]
//
// Targets: metadata, clip reading and floor survey cost at most 1.10 times their own commands
// run bare (the image reader is the replaying one, so only the grabbing and the rules count);
// the survey's key-frame decode is several times cheaper than a full decode.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <fmt/format.h>

#include "ostravel/contenu/contenu.h"
#include "ostravel/contenu/contenu_regards.h"
#include "ostravel/contenu/contenu_saisie.h"
#include "ostravel/fondation/dossier_temporaire.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/metadonnees.h"
#include "ostravel/vision/lecteur.h"

namespace fs = std::filesystem;
using namespace vireline;
using namespace vireline::ostravel;
using namespace vireline::ostravel::fondation;

namespace {

double chrono(int rounds, const std::function<void()>& job) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

// Mean times of `a` and `b`, taken in alternation so that a change of load on the shared
// machine weighs on both alike.
std::pair<double, double> alternes(int rounds, const std::function<void()>& a, const std::function<void()>& b) {
    double ta = 0, tb = 0;
    for (int i = 0; i < rounds; ++i) {
        ta += chrono(1, a);
        tb += chrono(1, b);
    }
    return {ta / rounds, tb / rounds};
}

void run_ok(std::vector<std::string> command) { run(command); }

// A reader that sees one person and the label "people" on every frame, so that only the
// grabbing and the rules are timed.
class LecteurFixe : public vision::LecteurImages {
public:
    std::optional<vision::Observations> lire(const vision::Image&, const vision::Demande&) override {
        vision::Observations obs;
        obs.humains.push_back({0.9});
        obs.etiquettes.push_back({"people", 0.8});
        return obs;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string ffmpeg = find_tool("ffmpeg");
    const std::string ffprobe = find_tool("ffprobe");
    const fs::path dir = fs::temp_directory_path() / "vireline_bench_contenu";
    fs::create_directories(dir);
    const fs::path clip = dir / fmt::format("C0001_{}s.mp4", seconds);
    if (!fs::exists(clip)) {
        std::fprintf(stderr, "génération de %s\n", clip.c_str());
        auto r = run({ffmpeg,       "-y",
                      "-v",         "error",
                      "-f",         "lavfi",
                      "-i",         "testsrc2=size=1920x1080:rate=25",
                      "-t",         std::to_string(seconds),
                      "-c:v",       "libx264",
                      "-preset",    "ultrafast",
                      "-g",         "50",
                      "-pix_fmt",   "yuv420p",
                      "-metadata",  "creation_time=2024-06-01T10:00:00Z",
                      clip.string()});
        if (r.returncode != 0) throw std::runtime_error(r.stderr_text);
    }
    const std::string chemin = clip.string();
    const double duree = seconds;

    // Metadata: one ffprobe run.
    auto meta_args = arguments_metadonnees(chemin);
    meta_args.insert(meta_args.begin(), ffprobe);
    const auto [meta, meta_bare] = alternes(
        rounds * 4, [&] { metadonnees(chemin); }, [&] { run_ok(meta_args); });

    // Clip reading: metadata and three grabs (faces too small for the eye pass and too rare
    // for the face-to-camera pass).
    LecteurFixe lecteur;
    const auto [lecture, lecture_bare] = alternes(
        rounds, [&] { contenu::analyser(chemin, duree, lecteur); },
        [&] {
            run_ok(meta_args);
            DossierTemporaire d("vireline_bench_");
            for (double t : contenu::instants_echantillon(duree)) {
                auto args = contenu::arguments_saisie(chemin, t, d / "x.jpg");
                args.insert(args.begin(), ffmpeg);
                run_ok(args);
            }
        });

    // Floor survey: key frames, then the edge energy of all of them in one run.
    const auto [survol, survol_bare] = alternes(
        rounds, [&] { contenu::regards(chemin, lecteur); },
        [&] {
            DossierTemporaire d("vireline_bench_");
            const std::string motif = (d / "%05d.jpg").string();
            auto a = contenu::arguments_images_cles(chemin, motif);
            a.insert(a.begin(), ffmpeg);
            run_ok(a);
            auto b = contenu::arguments_bords(motif);
            b.insert(b.begin(), ffmpeg);
            run_ok(b);
        });
    const double decode_complet = chrono(1, [&] {
        run_ok({ffmpeg, "-v", "error", "-i", chemin, "-an", "-vf", "fps=2,scale=320:-2", "-f", "null", "-"});
    });

    std::printf("clip %d s 1920x1080, %d tours\n", seconds, rounds);
    std::printf("métadonnées      %7.3f s   ffprobe nu %7.3f s   ratio %.2f (cible <= 1.10)\n", meta, meta_bare,
                meta / meta_bare);
    std::printf("lecture du clip  %7.3f s   commandes nues %7.3f s   ratio %.2f (cible <= 1.10)\n", lecture,
                lecture_bare, lecture / lecture_bare);
    std::printf("survol sol       %7.3f s   commandes nues %7.3f s   ratio %.2f (cible <= 1.10)\n", survol, survol_bare,
                survol / survol_bare);
    std::printf("survol sol       %7.3f s   décodage complet %7.3f s   ratio %.2f (images clés seules)\n", survol,
                decode_complet, survol / decode_complet);
    return 0;
}
