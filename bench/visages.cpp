// Cost of the people tool over a 100-shot timeline against what it cannot avoid: the frame
// grabs it needs plus the face model runs on those frames, each measured alone, in one run.
//
//   bench_visages [plans=100] [clip=realdata/faces/short_hamilton_clip.mp4]
//
// The timeline is a simulated Resolve one: one-second pieces of the clip, end to end. The
// models are the stand-ins of ../shared/models (YuNet, MobileFaceNet) in a temporary support
// folder; the same code runs the OpenCV Zoo models. The machine's load is printed: on a
// shared machine the two measures see the same load only roughly.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "ostravel/fondation/dossier_temporaire.h"
#include "ostravel/modeles/modeles.h"
#include "ostravel/modeles/session.h"
#include "ostravel/personnes/analyse.h"
#include "ostravel/resolve/simulateur.h"
#include "ostravel/visages/detection.h"
#include "ostravel/visages/image.h"
#include "ostravel/visages/plan.h"

namespace fs = std::filesystem;
using namespace vireline::ostravel;

namespace {

double secondes(const std::function<void()>& job) {
    const auto t0 = std::chrono::steady_clock::now();
    job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double charge() {
    double l[1] = {0};
    return getloadavg(l, 1) == 1 ? l[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path partage = fs::path(VIRELINE_SHARED_DIR);
    const int n_plans = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const fs::path clip = argc > 2 ? fs::path(argv[2]) : partage / "realdata" / "faces" / "short_hamilton_clip.mp4";

    fondation::DossierTemporaire support("vireline_bench_visages_");
    const fs::path cache = support / "vireline" / modeles::DOSSIER_MODELES;
    fs::create_directories(cache);
    fs::copy_file(partage / "models" / "yunet_2023mar.onnx", cache / "yunet.onnx");
    fs::copy_file(partage / "models" / "mobilefacenet_opset10.onnx", cache / "mobilefacenet.onnx");
    ::setenv("XDG_DATA_HOME", support.chemin().c_str(), 1);
    ::setenv(modeles::VARIABLE_JEU, "substituts", 1);
    ::setenv(modeles::VARIABLE_ADRESSE, "https://127.0.0.1:9/", 1);

    resolve::Simulateur sim;
    resolve::Simulateur::Scenario sc;
    sc.projet = "Banc";
    sc.timeline = "Cent plans";
    sc.fichiers = {clip};
    for (int k = 0; k < n_plans; ++k) {
        const std::int64_t debut = (k % 9) * 30;  // 29.97 fps: one second from 0 to 8 s
        sc.plans.push_back({0, debut, debut + 29, {}, {}, {}});
    }
    const resolve::Timeline timeline = sim.installer(sc);

    // Sessions loaded once per process, before either measure.
    const modeles::JeuModeles jeu = modeles::jeu_modeles(fondation::Environnement::courant());
    auto yunet = modeles::session(jeu.detecteur);
    auto empreinte = modeles::session(jeu.empreinte.onnx);

    const std::vector<personnes::PlanTimeline> plans = personnes::plans_de_la_timeline(timeline, 25.0);
    std::printf("%zu plans, %d images par plan ; charge de la machine %.2f\n", plans.size(), personnes::IMAGES_PAR_PLAN, charge());

    // Reference, one step at a time on one thread: the grabs, then the models on those frames.
    std::vector<cv::Mat> images;
    const double t_saisies = secondes([&] {
        for (const auto& p : plans)
            for (double t : visages::instants_du_plan(p.debut_s, p.duree_s, personnes::IMAGES_PAR_PLAN))
                if (auto f = visages::image(p.chemin, t)) images.push_back(std::move(*f));
    });
    int visages_vus = 0;
    const double t_modeles = secondes([&] {
        for (const cv::Mat& f : images)
            for (const auto& d : visages::detecter(*yunet, f))
                if (visages::retenu_pour_personnes(d)) {
                    visages::empreinte(*empreinte, jeu.empreinte.entree, f, d.reperes);
                    ++visages_vus;
                }
    });
    std::printf("référence : saisies %.1f s (%zu images) + modèles %.1f s (%d visages) = %.1f s ; charge %.2f\n", t_saisies,
                images.size(), t_modeles, visages_vus, t_saisies + t_modeles, charge());

    personnes::OptionsPersonnes options;
    options.dossier = support / "visages";
    personnes::Etat etat;
    const double t_outil = secondes([&] { etat = personnes::analyser(timeline, {}, options); });
    std::printf("outil (%d fils, vignettes, regroupement, sauvegarde) : %.1f s, %zu personnes ; charge %.2f\n",
                personnes::FILS_VISAGES, t_outil, etat.personnes.size(), charge());
    std::printf("rapport outil / (saisies + modèles) : %.2f (objectif ≤ 1,2)\n", t_outil / (t_saisies + t_modeles));
    return 0;
}
