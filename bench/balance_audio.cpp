// The measuring pass of the loudness balance (16 sound clips of 10 s on a simulated timeline,
// our own EBU R128 measurement of each and its gain set by property) against the same ffmpeg
// ebur128 commands run bare, one after the other, in the same run.
//
//   bench_balance_audio [rounds=4]
//
// Target: the pass costs at most 1.10 times its bare measurements: reading the timeline,
// saving the gains and setting them must be small beside the meter.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ostravel/audio/balance.h"
#include "ostravel/fondation/dossier_temporaire.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/fondation/sonie.h"
#include "ostravel/resolve/simulateur.h"

namespace fs = std::filesystem;
using namespace vireline::ostravel;

namespace {

double chrono(const std::function<void()>& job) {
    const auto t0 = std::chrono::steady_clock::now();
    job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::stoi(argv[1])) : 4;
    const std::string ffmpeg = fondation::find_tool("ffmpeg");
    fondation::DossierTemporaire dossier("vireline_bench_balance_");
    constexpr int CLIPS = 16;
    std::vector<fs::path> fichiers;
    for (int k = 0; k < CLIPS; ++k) {
        const fs::path f = dossier.chemin() / fmt::format("son_{:02}.wav", k);
        fondation::run({ffmpeg, "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                        "anoisesrc=c=pink:r=48000:seed=" + std::to_string(k) +
                            ":a=" + fondation::decimales(0.02 + 0.01 * k, 3) + ":d=10",
                        "-ac", "2", "-c:a", "pcm_s16le", f.string()});
        fichiers.push_back(f);
    }
    resolve::Simulateur::Options options;
    options.version = "21.0.4";
    options.gain_audio_par_script = true;  // the way that measures every clip
    resolve::Simulateur sim(options);
    resolve::Simulateur::Scenario sc;
    sc.fichiers = fichiers;
    for (std::size_t k = 0; k < fichiers.size(); ++k) sc.plans.push_back({k, 0, 249, std::nullopt, 2, 1});
    sim.installer(sc);
    const resolve::Resolve resolve = sim.scriptapp();

    std::vector<double> passes, bares;
    const auto passe = [&](int r) {
        passes.push_back(chrono([&] {
            // A fresh folder each round: every round is a first balance.
            audio::equilibrer(resolve, {dossier.chemin() / fmt::format("gains_{}", r), {}});
        }));
    };
    const auto nues = [&] {
        bares.push_back(chrono([&] {
            for (const auto& f : fichiers) {
                std::vector<std::string> c = {ffmpeg};
                auto a = fondation::arguments_ebur128(f, 0, 9.96);
                c.insert(c.end(), a.begin(), a.end());
                fondation::run(c);
            }
        }));
    };
    for (int r = 0; r < rounds; ++r) {
        // Alternating which goes first, so that a change of the machine's load falls on both.
        if (r % 2 == 0) {
            passe(r);
            nues();
        } else {
            nues();
            passe(r);
        }
        std::printf("round %d: pass %.3f s, bare ebur128 %.3f s\n", r + 1, passes.back(), bares.back());
    }
    // The fastest of each: the least disturbed by other work on the machine.
    const double ratio =
        *std::min_element(passes.begin(), passes.end()) / *std::min_element(bares.begin(), bares.end());
    std::printf("measuring pass / bare ebur128 (fastest of %d rounds, %d clips): %.3f (target <= 1.10)\n", rounds,
                CLIPS, ratio);
    return 0;
}
