// Arranging a large wedding (type detection, learned model, rules, numbering, camera folders)
// against carrying the same rows through JSON once, the cost the analysis already pays per
// clip to bring a row back from its worker.
//
//   bench_arrangement [clips=600] [rounds=20]
//
// Target: arranging costs less than twice one JSON round trip of the rows; the model is a few
// hundred multiplications per clip.
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "derush/arrangement.h"
#include "ostravel/apprentissage/modele.h"
#include "ostravel/beat/shot_quality.h"

using namespace vireline;

namespace {

double seconds(int rounds, const std::function<void()>& job) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

std::vector<derush::LigneAnalyse> wedding(int clips) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const std::vector<std::string> labels = {"wedding_dress", "suit",    "church",     "crowd", "people", "outdoor",
                                             "drink",         "dancing", "microphone", "table", "tree",   "bride"};
    std::vector<derush::LigneAnalyse> rows;
    for (int i = 0; i < clips; ++i) {
        derush::LigneAnalyse r;
        r.path = fmt::format("/rushs/CARTE_{}/C{:04d}.MP4", i % 3, i);
        r.category = ostravel::beat::BIN_CALM;
        r.duration = 5 + 200 * u(rng) * u(rng);
        r.date = 1.7e9 + 50000.0 * i / clips;
        std::map<std::string, double> e;
        for (const auto& l : labels) {
            if (u(rng) < 0.3) e[l] = 0.15 + 0.7 * u(rng);
        }
        r.etiquettes = e;
        r.personnes = static_cast<int>(u(rng) * 8);
        r.silhouettes = *r.personnes > 0;
        r.camera = i % 5 == 0 ? "GH5" : "S5II";
        r.drone = i % 40 == 0;
        r.empreinte = std::vector<double>(64, 0.1);
        rows.push_back(r);
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    const int clips = argc > 1 ? std::stoi(argv[1]) : 600;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 20;
    auto rows = wedding(clips);
    ostravel::apprentissage::modele_mariage();  // loaded once per process, outside the timing

    double arrange = 0, json = 0;
    for (int i = 0; i < rounds; ++i) {
        arrange += seconds(1, [&] { derush::ranger_contenu(rows, std::string("mariage")); });
        json += seconds(1, [&] {
            for (const auto& r : rows) {
                auto back = derush::ligne_de_json(nlohmann::json::parse(derush::ligne_en_json(r).dump()));
                (void)back;
            }
        });
    }
    arrange /= rounds;
    json /= rounds;
    std::printf("rangement de %d clips : %.2f ms ; aller-retour JSON des lignes : %.2f ms ; rapport %.2f (cible < 2)\n",
                clips, arrange * 1e3, json * 1e3, arrange / json);
    return 0;
}
