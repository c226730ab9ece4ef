/*
 * Gathers the faces of a passage: choose instants, grab a frame at each, detect its faces, keep
 * those that are large and certain enough, and compute an embedding for each one kept. The result
 * is a flat list in frame order, so a person seen in several frames appears several times; nothing
 * here merges them.
 */
#include "ostravel/visages/plan.h"

#include "ostravel/modeles/modeles.h"
#include "ostravel/visages/constantes.h"
#include "ostravel/visages/detection.h"
#include "ostravel/visages/image.h"
#include "ostravel/visages/vignette.h"

namespace vireline::ostravel::visages {

bool retenu_pour_personnes(const Detection& d) { return d.hauteur >= HAUTEUR_MIN && d.score >= SCORE_PERSONNES; }

std::vector<double> instants_du_plan(double debut_s, double duree_s, int images) {
    std::vector<double> instants;
    // Each instant is the middle of an equal share of the passage: from 10 s, for 10 s and 5
    // images, they are 11, 13, 15, 17 and 19 s.
    for (int k = 0; k < images; ++k) instants.push_back(debut_s + duree_s * (k + 0.5) / images);
    return instants;
}

std::vector<VisagePlan> visages_de_l_image(const cv::Mat& frame, bool vignettes) {
    const modeles::JeuModeles jeu = modeles::jeu_modeles(fondation::Environnement::courant());
    auto yunet = modeles::session(jeu.detecteur);
    std::vector<VisagePlan> visages;
    std::shared_ptr<modeles::SessionOnnx> modele;
    for (const Detection& d : detecter(*yunet, frame, SEUIL_DETECTION)) {
        if (!retenu_pour_personnes(d)) continue;
        // The embedding model is requested at the first face kept, so a frame without one does not
        // need it.
        if (!modele) modele = modeles::session(jeu.empreinte.onnx);
        VisagePlan v;
        v.empreinte = empreinte(*modele, jeu.empreinte.entree, frame, d.reperes);
        v.hauteur = d.hauteur;
        if (vignettes) v.vignette = vignette(frame, d.x, d.y, d.largeur, d.hauteur);
        visages.push_back(std::move(v));
    }
    return visages;
}

std::vector<VisagePlan> visages_du_plan(const std::string& chemin, double debut_s, double duree_s, int images,
                                        bool vignettes) {
    std::vector<VisagePlan> visages;
    for (double t : instants_du_plan(debut_s, duree_s, images)) {
        const auto frame = image(chemin, t);
        if (!frame) continue;
        for (VisagePlan& v : visages_de_l_image(*frame, vignettes)) visages.push_back(std::move(v));
    }
    return visages;
}

}  // namespace vireline::ostravel::visages
