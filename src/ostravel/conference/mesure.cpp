/*
 * Measures one shot: its length from ffprobe, faces on evenly spread frames, then the image
 * reader's view and the sound. analyser_plan is the cached way in and calls mesurer_plan only when
 * no cache file exists for this version of the clip. The length comes first because it sets the
 * number of frames and the instants of both the faces and the stills.
 */
#include "ostravel/conference/mesure.h"

#include <algorithm>
#include <cmath>

#include "ostravel/conference/cache.h"
#include "ostravel/conference/constantes.h"
#include "ostravel/conference/lecture_vision.h"
#include "ostravel/conference/son.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/modeles/modeles.h"
#include "ostravel/visages/detection.h"
#include "ostravel/visages/image.h"
#include "ostravel/visages/vignette.h"

namespace vireline::ostravel::conference {

namespace fs = std::filesystem;

namespace {

// Every face of the shot's frames; the clear ones with their embedding and thumbnail.
void mesurer_visages(const std::string& chemin, MesurePlan& m) {
    const modeles::JeuModeles jeu = modeles::jeu_modeles(fondation::Environnement::courant());
    auto detecteur = modeles::session(jeu.detecteur);
    // Loaded at the first clear face, so a shot without one never opens the embedding model.
    std::shared_ptr<modeles::SessionOnnx> modele;
    for (int k = 0; k < m.images; ++k) {
        // The middle of each of `images` equal slices, which avoids the very start and end: 9 s
        // and 3 frames give 1.5, 4.5 and 7.5 s.
        const double t = m.duree_s * (k + 0.5) / m.images;
        const auto frame = visages::image(chemin, t);
        if (!frame) continue;
        // Faces of one frame share exactly this value, so it can serve to tell which were seen
        // together.
        const double instant = std::round(t * 100.0) / 100.0;
        for (const visages::Detection& d : visages::detecter(*detecteur, *frame, SEUIL_VISAGES)) {
            VisageVu vu{instant, d.hauteur, -1};
            if (d.hauteur >= HAUTEUR_EMPREINTE && d.score >= SCORE_EMPREINTE) {
                if (!modele) modele = modeles::session(jeu.empreinte.onnx);
                // The index is taken before the push, and an embedding and its thumbnail are added
                // together: one number serves both lists.
                vu.empreinte = static_cast<int>(m.empreintes.size());
                m.empreintes.push_back(visages::empreinte(*modele, jeu.empreinte.entree, *frame, d.reperes));
                const cv::Mat v = visages::vignette(*frame, d.x, d.y, d.largeur, d.hauteur, COTE_VIGNETTE);
                // Copies the pixels as one block, which needs a matrix without gaps between rows.
                // ecrire_cache refuses any length other than 12288 bytes.
                m.vignettes.emplace_back(v.data, v.data + v.total() * v.elemSize());
            }
            m.faces.push_back(vu);
        }
    }
}

}  // namespace

// 5 s gives 1, raised to 3; 45 s gives 15; 100 s gives 33, lowered to 24.
int nombre_images(double duree_s) {
    const double n = std::floor(std::max(duree_s, 0.0) / 3.0);
    return static_cast<int>(std::clamp(n, static_cast<double>(IMAGES_MIN), static_cast<double>(IMAGES_MAX)));
}

double duree_du_plan(const std::string& chemin) {
    const fondation::RunResult r = fondation::run(
        {fondation::find_tool("ffprobe"), "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", chemin});
    const auto d = fondation::lire_reel(r.stdout_text);
    return d && std::isfinite(*d) && *d > 0.0 ? *d : 0.0;
}

MesurePlan mesurer_plan(const std::string& chemin) {
    MesurePlan m;
    m.duree_s = duree_du_plan(chemin);
    m.images = nombre_images(m.duree_s);
    mesurer_visages(chemin, m);
    m.vision = lecture_vision(chemin, m.duree_s);
    m.son = son_du_plan(chemin);
    return m;
}

MesurePlan analyser_plan(const std::string& chemin) {
    // The key is taken before measuring: if the clip grows meanwhile, the result stays under the
    // old key and the next call measures again.
    const fs::path fichier = dossier_cache() / cle_cache(chemin);
    MesurePlan m;
    if (fs::exists(fichier)) {
        m = lire_cache(fichier);
    } else {
        m = mesurer_plan(chemin);
        ecrire_cache(fichier, m);
    }
    // Set on both branches, since the cache holds no path.
    m.chemin = chemin;
    return m;
}

}  // namespace vireline::ostravel::conference
