// Cost of the Linux image reader (OpenCV DNN on YuNet and YOLOX) per analysed frame, and of the
// whole content reading of a clip against the quality scoring of the same clip, in one run.
//
//   bench_vision_par_image [clip=realdata/faces/short_hamilton_clip.mp4] [rounds=5]
//
// The models are the stand-ins of ../shared/models, seeded into a temporary cache (YuNet,
// YOLOX-nano); the same code runs the OpenCV Zoo models.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <fmt/format.h>

#include "ostravel/beat/media_info.h"
#include "ostravel/beat/shot_quality.h"
#include "ostravel/contenu/contenu.h"
#include "ostravel/contenu/contenu_image.h"
#include "ostravel/contenu/contenu_saisie.h"
#include "ostravel/fondation/dossier_temporaire.h"
#include "ostravel/vision/lecteur_opencv.h"

namespace fs = std::filesystem;
using namespace vireline;
using namespace vireline::ostravel;
using namespace vireline::ostravel::fondation;

namespace {

double secondes(const std::function<void()>& job) {
    const auto t0 = std::chrono::steady_clock::now();
    job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path partage = fs::path(VIRELINE_SOURCE_DIR) / ".." / "shared";
    const fs::path clip = argc > 1 ? fs::path(argv[1]) : partage / "realdata" / "faces" / "short_hamilton_clip.mp4";
    const int tours = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    DossierTemporaire cache("vireline_bench_modeles_");
    fs::copy_file(partage / "models" / "yunet_2023mar.onnx", cache / "yunet.onnx");
    fs::copy_file(partage / "models" / "yolox_nano.onnx", cache / "yolox_nano.onnx");
    modeles::SourceModeles source;
    source.dossier = cache.chemin();
    source.adresse = "https://127.0.0.1:9/";
    double chargement = 0;
    std::shared_ptr<vision::LecteurOpenCV> lecteur;
    chargement =
        secondes([&] { lecteur = std::make_shared<vision::LecteurOpenCV>(modeles::jeu_substituts(), source); });

    const double duree = beat::probe_duration(clip.string());
    std::printf("clip %s, %.2f s ; chargement des modèles %.0f ms (une fois par processus)\n", clip.filename().c_str(),
                duree, chargement * 1000);

    // Per frame: the eight requests of one content frame on the JPEGs the reading grabs.
    DossierTemporaire images("vireline_bench_img_");
    std::vector<fs::path> jpegs;
    for (double t : contenu::instants_echantillon(duree)) {
        const fs::path j = images / fmt::format("{}.jpg", jpegs.size());
        if (contenu::saisir_image(clip.string(), t, j)) jpegs.push_back(j);
    }
    if (jpegs.empty()) {
        std::fprintf(stderr, "aucune image saisie\n");
        return 1;
    }
    const vision::Demande demande = contenu::demande_image();
    lecteur->lire({jpegs[0], clip.string(), 0.0}, demande);  // warm-up
    int lectures = 0;
    const double t_images = secondes([&] {
        for (int k = 0; k < tours; ++k) {
            for (const fs::path& j : jpegs) {
                lecteur->lire({j, clip.string(), 0.0}, demande);
                ++lectures;
            }
        }
    });
    std::printf("lecteur OpenCV : %.1f ms par image analysée (%d lectures, huit requêtes)\n",
                t_images / lectures * 1000, lectures);
    // Where the time goes: objects (persons and labels), faces (all four face requests), print.
    const std::pair<const char*, vision::Demande> parts[] = {
        {"objets (YOLOX)", {{vision::Requete::humains, vision::Requete::classification}, 0}},
        {"visages (YuNet et mesures)",
         {{vision::Requete::visages, vision::Requete::qualite_visages, vision::Requete::expressions,
           vision::Requete::regard},
          3}},
        {"empreinte de l'image", {{vision::Requete::empreinte}, 0}},
    };
    for (const auto& [nom, d] : parts) {
        const double t = secondes([&] {
            for (int k = 0; k < tours; ++k) {
                for (const fs::path& j : jpegs) lecteur->lire({j, clip.string(), 0.0}, d);
            }
        });
        std::printf("  dont %s : %.1f ms\n", nom, t / (tours * jpegs.size()) * 1000);
    }

    // Per clip: the whole content reading against the quality scoring, alternated.
    double t_contenu = 0, t_qualite = 0;
    for (int k = 0; k < tours; ++k) {
        t_contenu += secondes([&] { contenu::analyser(clip.string(), duree, *lecteur); });
        t_qualite += secondes([&] { beat::analyze_clip(clip.string()); });
    }
    t_contenu /= tours;
    t_qualite /= tours;
    std::printf(
        "lecture du contenu : %.0f ms par clip ; note de qualité : %.0f ms ; rapport contenu / qualité = %.2f\n",
        t_contenu * 1000, t_qualite * 1000, t_contenu / t_qualite);
    return 0;
}
