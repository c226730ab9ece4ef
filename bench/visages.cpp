// Cost of the people tool over a 100-shot timeline against what it cannot avoid: the frame
// grabs it needs plus the face model runs on those frames, each measured alone, in one run.
//
//   bench_visages [plans=100] [clip=realdata/faces/short_hamilton_clip.mp4]
//
// The timeline is a simulated Resolve one: one-second pieces of the clip, end to end. The
// models are the stand-ins of ../shared/models (YuNet, MobileFaceNet) in a temporary support
// folder; the same code runs the OpenCV Zoo models. The ratio is taken on processor time (this
// process and its ffmpeg children), which a shared machine's load leaves alone; the wall-time
// ratio and the load are printed beside it.
#include <sys/resource.h>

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

// Processor time of this process and of its finished children (the ffmpeg grabs), in seconds.
double secondes_processeur() {
    double total = 0;
    for (int qui : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage r{};
        ::getrusage(qui, &r);
        total += r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// Wall time and processor time of one job. On a shared machine the wall time follows the load;
// the processor time is what the job itself costs, whatever else runs.
struct Cout {
    double mur_s = 0;
    double processeur_s = 0;
};

Cout mesurer(const std::function<void()>& job) {
    const auto t0 = std::chrono::steady_clock::now();
    const double p0 = secondes_processeur();
    job();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), secondes_processeur() - p0};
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
    std::printf("%zu plans, %d images par plan ; charge de la machine %.2f\n", plans.size(), personnes::IMAGES_PAR_PLAN,
                charge());

    // Reference, one step at a time on one thread: the grabs, then the models on those frames.
    std::vector<cv::Mat> images;
    const Cout saisies = mesurer([&] {
        for (const auto& p : plans)
            for (double t : visages::instants_du_plan(p.debut_s, p.duree_s, personnes::IMAGES_PAR_PLAN))
                if (auto f = visages::image(p.chemin, t)) images.push_back(std::move(*f));
    });
    int visages_vus = 0;
    const Cout modeles_seuls = mesurer([&] {
        for (const cv::Mat& f : images)
            for (const auto& d : visages::detecter(*yunet, f))
                if (visages::retenu_pour_personnes(d)) {
                    visages::empreinte(*empreinte, jeu.empreinte.entree, f, d.reperes);
                    ++visages_vus;
                }
    });
    const Cout reference{saisies.mur_s + modeles_seuls.mur_s, saisies.processeur_s + modeles_seuls.processeur_s};
    std::printf(
        "référence : saisies %.1f s (%zu images) + modèles %.1f s (%d visages) = %.1f s, processeur %.1f s ; charge %.2f\n",
        saisies.mur_s, images.size(), modeles_seuls.mur_s, visages_vus, reference.mur_s, reference.processeur_s,
        charge());

    personnes::OptionsPersonnes options;
    options.dossier = support / "visages";
    personnes::Etat etat;
    const Cout outil = mesurer([&] { etat = personnes::analyser(timeline, {}, options); });
    std::printf(
        "outil (%d fils, vignettes, regroupement, sauvegarde) : %.1f s, processeur %.1f s, %zu personnes ; charge %.2f\n",
        personnes::FILS_VISAGES, outil.mur_s, outil.processeur_s, etat.personnes.size(), charge());
    std::printf("rapport outil / (saisies + modèles), temps processeur : %.2f (objectif ≤ 1,2)\n",
                outil.processeur_s / reference.processeur_s);
    std::printf(
        "rapport outil / (saisies + modèles), temps écoulé : %.2f (le même seulement si la charge n'a pas changé)\n",
        outil.mur_s / reference.mur_s);
    return 0;
}
