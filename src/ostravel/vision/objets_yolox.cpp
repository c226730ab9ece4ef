/*
 * Finds objects in a BGR image with a YOLOX network and returns them in that image's pixels, most
 * confident first. detecter_objets chains the steps: entree_yolox fits the image into the model's
 * square and reports the scale, the session runs the network, and decoder_yolox divides by that
 * same scale. Because the image sits in the top-left corner, no offset has to be subtracted on the
 * way back.
 */
#include "ostravel/vision/objets_yolox.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

namespace vireline::ostravel::vision {

cv::Mat entree_yolox(const cv::Mat& bgr, const modeles::ModeleObjets& modele, double* echelle) {
    const int cote = modele.cote;
    // The smaller ratio makes both sides fit: 1920 × 1080 into a side of 640 gives 1/3, hence 640
    // × 360.
    const double r = std::min(static_cast<double>(cote) / bgr.rows, static_cast<double>(cote) / bgr.cols);
    cv::Mat reduite;
    // At least one pixel per side, since a very elongated image could otherwise round down to an
    // empty size.
    cv::resize(bgr, reduite,
               cv::Size(std::max(1, static_cast<int>(bgr.cols * r)), std::max(1, static_cast<int>(bgr.rows * r))), 0, 0,
               cv::INTER_LINEAR);
    cv::Mat toile(cote, cote, CV_8UC3, cv::Scalar::all(114));
    reduite.copyTo(toile(cv::Rect(0, 0, reduite.cols, reduite.rows)));
    if (echelle) *echelle = r;
    return cv::dnn::blobFromImage(toile, 1.0, cv::Size(), cv::Scalar(), modele.rouge_vert_bleu, false, CV_32F);
}

std::vector<Objet> decoder_yolox(const cv::Mat& sortie, int cote, double echelle, double seuil) {
    constexpr int VALEURS = 85;
    size_t attendu = 0;
    // One anchor per grid cell: a side of 640 gives 80² + 40² + 20² = 8400.
    for (int s : {8, 16, 32}) attendu += static_cast<size_t>(cote / s) * (cote / s);
    if (sortie.total() != attendu * VALEURS) {
        throw std::runtime_error("YOLOX : sortie de taille inattendue (" + std::to_string(sortie.total()) +
                                 " valeurs).");
    }
    const float* p = sortie.ptr<float>();
    // Grouped by class so that an object only suppresses overlapping ones of its own class.
    std::map<int, std::vector<Objet>> par_classe;
    // Runs on across the three grids, so the loops must follow the output's order: stride, then
    // row, then column.
    size_t ancre = 0;
    for (int s : {8, 16, 32}) {
        const int c = cote / s;
        for (int gy = 0; gy < c; ++gy) {
            for (int gx = 0; gx < c; ++gx, ++ancre) {
                const float* v = p + ancre * VALEURS;
                const float* meilleure = std::max_element(v + 5, v + VALEURS);
                const double confiance = static_cast<double>(v[4]) * *meilleure;
                if (confiance < seuil) continue;
                // The centre is an offset from the cell, in strides: v[0] = 0.5 in column 10 at
                // stride 16 gives x = 168.
                const double cx = (v[0] + gx) * s, cy = (v[1] + gy) * s;
                const double w = std::exp(v[2]) * s, h = std::exp(v[3]) * s;
                Objet o;
                o.classe = static_cast<int>(meilleure - (v + 5));
                o.confiance = confiance;
                o.boite = cv::Rect2d((cx - w / 2) / echelle, (cy - h / 2) / echelle, w / echelle, h / echelle);
                par_classe[o.classe].push_back(o);
            }
        }
    }
    std::vector<Objet> objets;
    for (auto& [classe, liste] : par_classe) {
        std::vector<cv::Rect2d> boites;
        std::vector<float> scores;
        for (const Objet& o : liste) {
            boites.push_back(o.boite);
            scores.push_back(static_cast<float>(o.confiance));
        }
        std::vector<int> gardes;
        cv::dnn::NMSBoxes(boites, scores, static_cast<float>(seuil), static_cast<float>(RECOUVREMENT_OBJETS), gardes);
        for (int i : gardes) objets.push_back(liste[i]);
    }
    std::stable_sort(objets.begin(), objets.end(),
                     [](const Objet& a, const Objet& b) { return a.confiance > b.confiance; });
    return objets;
}

std::vector<Objet> detecter_objets(modeles::SessionOnnx& session, const modeles::ModeleObjets& modele,
                                   const cv::Mat& bgr, double seuil) {
    double echelle = 1.0;
    const cv::Mat entree = entree_yolox(bgr, modele, &echelle);
    const std::vector<cv::Mat> sorties = session.executer(entree);
    if (sorties.empty()) throw std::runtime_error("YOLOX ne rend rien.");
    return decoder_yolox(sorties[0], modele.cote, echelle, seuil);
}

}  // namespace vireline::ostravel::vision
