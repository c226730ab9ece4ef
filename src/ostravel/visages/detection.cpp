#include "ostravel/visages/detection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostravel/modeles/modeles.h"

namespace vireline::ostravel::visages {

namespace {

// Every second row and column.
cv::Mat sous_echantillonner(const cv::Mat& frame) {
    cv::Mat petite((frame.rows + 1) / 2, (frame.cols + 1) / 2, frame.type());
    for (int r = 0; r < petite.rows; ++r) {
        const cv::Vec3b* src = frame.ptr<cv::Vec3b>(2 * r);
        cv::Vec3b* dst = petite.ptr<cv::Vec3b>(r);
        for (int c = 0; c < petite.cols; ++c) dst[c] = src[2 * c];
    }
    return petite;
}

int fenetre_debut(double centre, int cote_frame) {
    const double debut =
        std::clamp(centre - COTE_YUNET / 2.0, 0.0, static_cast<double>(std::max(0, cote_frame - COTE_YUNET)));
    return static_cast<int>(debut);
}

}  // namespace

std::vector<Detection> detecter_avec(const PasseDetecteur& passe, const cv::Mat& frame) {
    std::vector<Detection> resultat;
    for (const Detection& grossiere : passe(sous_echantillonner(frame), 2.0)) {
        if (grossiere.hauteur > HAUTEUR_SANS_AFFINAGE) {
            resultat.push_back(grossiere);
            continue;
        }
        const int gauche = fenetre_debut(grossiere.x + grossiere.largeur / 2, frame.cols);
        const int haut = fenetre_debut(grossiere.y + grossiere.hauteur / 2, frame.rows);
        const cv::Rect zone(gauche, haut, std::min(COTE_YUNET, frame.cols - gauche),
                            std::min(COTE_YUNET, frame.rows - haut));
        const Detection* meilleure = nullptr;
        double ecart_min = std::numeric_limits<double>::infinity();
        std::vector<Detection> fines = passe(frame(zone), 1.0);
        for (Detection& d : fines) {
            d.x += gauche;
            d.y += haut;
            for (cv::Point2d& p : d.reperes) p += cv::Point2d(gauche, haut);
            const double ecart = std::abs(d.x - grossiere.x) + std::abs(d.y - grossiere.y);
            if (ecart < ecart_min) {
                ecart_min = ecart;
                meilleure = &d;
            }
        }
        resultat.push_back(meilleure ? *meilleure : grossiere);
    }
    // Two coarse faces close together (a child beside an adult) can both refine to the same
    // face of the window: measured 6 detections for 4 faces on a frame of a group. The same
    // overlap rule as within a pass (RECOUVREMENT_MAX) keeps one per face, so no one is
    // counted twice in a frame.
    return supprimer_recouvrements(std::move(resultat));
}

std::vector<Detection> detecter(modeles::SessionOnnx& yunet, const cv::Mat& frame, double seuil) {
    return detecter_avec([&](const cv::Mat& image, double f) { return passe_yunet(yunet, image, seuil, f); }, frame);
}

std::vector<Detection> detecter(const cv::Mat& frame, double seuil) {
    auto yunet = modeles::session(modeles::jeu_modeles(fondation::Environnement::courant()).detecteur);
    return detecter(*yunet, frame, seuil);
}

}  // namespace vireline::ostravel::visages
