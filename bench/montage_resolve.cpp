// Cost of `monter` on a sorted folder of 40 generated clips, against the simulated Resolve, with
// the references measured in the same run:
//   couper=false  against the ffprobe runs it needs alone (the import reading of each clip as
//                 the simulated Resolve does it, and the count of its pictures);
//   couper=true   against the trimming of those clips alone (duration probe and measurement
//                 profile, four at a time as the assembly runs them).
//
//   bench_montage_resolve [SECONDES_PAR_CLIP]   (default 6)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ostravel/en_parallele.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/montage/images_reelles.h"
#include "ostravel/montage/monter.h"
#include "ostravel/montage/segments.h"
#include "ostravel/resolve/simulateur.h"
#include "ostravel/resolve/sonde_media.h"

namespace fs = std::filesystem;
using namespace vireline::ostravel;

namespace {

template <class F>
double secondes(F&& travail) {
    const auto debut = std::chrono::steady_clock::now();
    travail();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
}

void generer(const std::string& ffmpeg, const fs::path& sortie, int fps, const std::string& duree, int motif) {
    static const char* motifs[] = {"testsrc2", "mandelbrot", "smptebars", "rgbtestsrc"};
    fs::create_directories(sortie.parent_path());
    // clang-format off
    const fondation::RunResult r = fondation::run({ffmpeg, "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                             std::string(motifs[motif % 4]) + "=size=640x360:rate=" + std::to_string(fps), "-f",
                             "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", duree, "-vf",
                             "noise=alls=8:allf=t", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                             "-c:a", "aac", "-timecode", "10:00:00:00", sortie.string()});
    // clang-format on
    if (r.returncode != 0) {
        std::fprintf(stderr, "échec de ffmpeg : %s\n", r.stderr_text.c_str());
        std::exit(1);
    }
}

montage::ResumeMontage monter_sur_simulateur(const fs::path& racine, bool couper) {
    resolve::Simulateur::Options o;
    resolve::Simulateur sim(o);
    montage::OptionsMontage options;
    options.couper = couper;
    options.calques = false;
    return montage::monter(sim.scriptapp(), racine, options, {});
}

}  // namespace

int main(int argc, char** argv) {
    const std::string duree = argc > 1 ? argv[1] : "6";
    const std::string ffmpeg = fondation::find_tool("ffmpeg");
    const fs::path dossier = fs::temp_directory_path() / ("vireline_bench_montage_" + std::to_string(::getpid()));
    const fs::path racine = dossier / "Mariage";
    const std::vector<std::string> sections = {"01 - Préparation homme", "03 - Mairie", "06 - Cocktail",
                                               "06 - Cocktail/B-roll", "09 - Discours"};
    std::printf("Génération de 40 clips de %s s en 640×360…\n", duree.c_str());
    std::fflush(stdout);
    std::vector<fs::path> clips;
    for (int i = 0; i < 40; ++i) {
        const std::string& s = sections[static_cast<std::size_t>(i) % sections.size()];
        const bool broll = s.find("B-roll") != std::string::npos;
        const fs::path p = racine / s / ("C" + std::to_string(1000 + i) + ".MP4");
        generer(ffmpeg, p, broll && i % 2 == 0 ? 50 : 25, duree, i);
        clips.push_back(p);
    }

    // Each measure twice, the reference just before what it is compared with, and the faster
    // of the two rounds kept: on a shared machine a burst of other work then weighs on neither.
    double sondes = 1e9, profils = 1e9, sans_coupe = 1e9, avec_coupe = 1e9;
    montage::ResumeMontage entier, coupe;
    for (int tour = 0; tour < 2; ++tour) {
        sondes = std::min(sondes, secondes([&] {
                              for (const auto& c : clips) resolve::sonder_media(c, 25.0);  // the import's reading
                              en_parallele(clips.size(), montage::OUVRIERS_SONDES,
                                           [&](std::size_t i) { montage::images_reelles(clips[i].string()); });
                          }));
        sans_coupe = std::min(sans_coupe, secondes([&] { entier = monter_sur_simulateur(racine, false); }));
        profils = std::min(profils, secondes([&] {
                               en_parallele(clips.size(), montage::OUVRIERS_MESURE, [&](std::size_t i) {
                                   const std::string& s = clips[i].parent_path().filename().string();
                                   montage::mesurer_plan(clips[i].string(), s == "B-roll", s == "09 - Discours");
                               });
                           }));
        avec_coupe = std::min(avec_coupe, secondes([&] { coupe = monter_sur_simulateur(racine, true); }));
    }
    std::printf(
        "monter couper=false : %.2f s, %d plans posés ; ffprobe seuls : %.2f s ; rapport %.2f (objectif ≤ 1,2)\n",
        sans_coupe, entier.clips, sondes, sans_coupe / sondes);
    std::printf(
        "monter couper=true  : %.2f s, %d plans posés, %d chutes ; profils seuls : %.2f s ; rapport %.2f "
        "(objectif ≤ 1,1)\n",
        avec_coupe, coupe.clips, coupe.chutes, profils, avec_coupe / profils);
    std::error_code ec;
    fs::remove_all(dossier, ec);
    return 0;
}
