// The Premiere export of a folder of 40 generated rushes against the ffprobe runs it needs,
// executed bare (eight at a time, like the export) in the same run.
//
//   bench_premiere_export [rounds=5]
//
// Target: the export costs at most 1.10 times its probes: building, writing and checking the
// document must be small beside reading the rushes.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ostravel/en_parallele.h"
#include "ostravel/fondation/dossier_temporaire.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/premiere/infos.h"
#include "ostravel/premiere/monter_premiere.h"

namespace fs = std::filesystem;
using namespace vireline;
using namespace vireline::ostravel;

namespace {

double chrono(const std::function<void()>& job) {
    const auto t0 = std::chrono::steady_clock::now();
    job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::stoi(argv[1])) : 5;
    const std::string ffmpeg = fondation::find_tool("ffmpeg");
    const std::string ffprobe = fondation::find_tool("ffprobe");
    fondation::DossierTemporaire dossier("vireline_bench_premiere_");
    const fs::path racine = dossier.chemin() / "Mariage";
    std::vector<premiere::Section> sections;
    std::vector<std::string> clips;
    const char* noms[] = {"01 - Préparatifs", "02 - Mairie", "03 - Cocktail", "04 - B-roll"};
    for (int s = 0; s < 4; ++s) {
        premiere::Section section{noms[s], racine / noms[s], {}, "", true};
        fs::create_directories(section.dossier);
        for (int k = 0; k < 10; ++k) {
            const fs::path clip = section.dossier / fmt::format("C{:04}.MP4", s * 10 + k);
            const std::string cadence = s == 3 ? "50" : "25";
            // clang-format off
            fondation::run({ffmpeg, "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                 "testsrc2=size=320x180:rate=" + cadence, "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                 "-t", "2", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest", clip.string()});
            // clang-format on
            section.clips.push_back(clip);
            clips.push_back(clip.string());
        }
        sections.push_back(section);
    }
    const auto sondes_seules = [&] {
        en_parallele(clips.size(), 8, [&](std::size_t i) {
            std::vector<std::string> commande = {ffprobe};
            for (const auto& a : premiere::infos_arguments(clips[i])) commande.push_back(a);
            fondation::run(commande);
        });
    };
    const auto export_entier = [&] {
        premiere::OptionsPremiere options;
        options.calques = true;
        options.lut_vlog = dossier.chemin() / "absente.cube";
        options.panneau = dossier.chemin() / "absent";
        options.sortie = dossier.chemin() / "sortie";
        premiere::monter_sections(racine, sections, options);
    };
    export_entier();  // warm the page cache
    double t_sondes = 0, t_export = 0;
    for (int r = 0; r < rounds; ++r) {  // alternated so that a change of load weighs on both alike
        t_sondes += chrono(sondes_seules);
        t_export += chrono(export_entier);
    }
    t_sondes /= rounds;
    t_export /= rounds;
    std::printf("40 rushes, %d rounds: probes alone %.3f s, whole export %.3f s, ratio %.3f (target <= 1.10)\n", rounds,
                t_sondes, t_export, t_export / t_sondes);
    return 0;
}
