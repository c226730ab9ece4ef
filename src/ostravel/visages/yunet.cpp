/*
 * Runs the face network once on a fixed-size canvas and turns its raw outputs into boxes with
 * landmarks in frame pixels. The list of output names sets the order in which the decoder finds
 * its matrices, four for each of three strides. Decoded candidates then go through greedy overlap
 * suppression, so that one face yields one detection. Nothing is kept between passes except the
 * constant name list.
 */
#include "ostravel/visages/yunet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opencv2/dnn.hpp>

#include "ostravel/visages/constantes.h"

namespace vireline::ostravel::visages {

double recouvrement(const Detection& a, const Detection& b) {
    const double x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    const double x2 = std::min(a.x + a.largeur, b.x + b.largeur), y2 = std::min(a.y + a.hauteur, b.y + b.hauteur);
    // Each side is clamped by itself, because two negative gaps would multiply into a positive
    // area. Two 10 × 10 boxes shifted by 5 along x share 50 of a union of 150, hence about 0.33.
    const double inter = std::max(0.0, x2 - x1) * std::max(0.0, y2 - y1);
    return inter / (a.largeur * a.hauteur + b.largeur * b.hauteur - inter + 1e-9);
}

std::vector<Detection> supprimer_recouvrements(std::vector<Detection> detections) {
    // Best score first, so that a box can only be dropped in favour of one scoring at least as
    // high; the stable sort keeps ties in input order.
    std::stable_sort(detections.begin(), detections.end(),
                     [](const Detection& a, const Detection& b) { return a.score > b.score; });
    std::vector<Detection> gardees;
    for (const Detection& d : detections) {
        const bool libre = std::all_of(gardees.begin(), gardees.end(),
                                       [&](const Detection& g) { return recouvrement(d, g) < RECOUVREMENT_MAX; });
        if (libre) gardees.push_back(d);
    }
    return gardees;
}

const std::vector<std::string>& noms_sorties_yunet() {
    static const std::vector<std::string> noms = [] {
        std::vector<std::string> n;
        for (int s : {8, 16, 32}) {
            for (const char* p : {"cls_", "obj_", "bbox_", "kps_"}) n.push_back(p + std::to_string(s));
        }
        return n;
    }();
    return noms;
}

// Each stride lays a square grid over the canvas, and cell i holds 1 class value, 1 object value,
// 4 box values and 10 landmark values. Coordinates are offsets from the cell, counted in strides,
// and sizes are logarithms.
std::vector<Detection> decoder_yunet(const std::vector<cv::Mat>& sorties, double seuil, double f) {
    if (sorties.size() != 12) throw std::runtime_error("YuNet : 12 sorties attendues.");
    std::vector<Detection> detections;
    const int strides[] = {8, 16, 32};
    for (int k = 0; k < 3; ++k) {
        const int s = strides[k];
        const int c = COTE_YUNET / s;
        const int n = c * c;
        const cv::Mat& cls = sorties[4 * k];
        const cv::Mat& obj = sorties[4 * k + 1];
        const cv::Mat& bbox = sorties[4 * k + 2];
        const cv::Mat& kps = sorties[4 * k + 3];
        if (static_cast<int>(cls.total()) < n || static_cast<int>(obj.total()) < n ||
            static_cast<int>(bbox.total()) < 4 * n || static_cast<int>(kps.total()) < 10 * n) {
            throw std::runtime_error("YuNet : sorties de taille inattendue pour le pas " + std::to_string(s) + ".");
        }
        const float* pc = cls.ptr<float>();
        const float* po = obj.ptr<float>();
        const float* pb = bbox.ptr<float>();
        const float* pk = kps.ptr<float>();
        for (int i = 0; i < n; ++i) {
            // Clamping keeps the product within 0..1, so that the square root, a geometric mean,
            // is defined.
            const double vc = std::clamp(static_cast<double>(pc[i]), 0.0, 1.0);
            const double vo = std::clamp(static_cast<double>(po[i]), 0.0, 1.0);
            const double score = std::sqrt(vc * vo);
            if (score < seuil) continue;
            const int r = i / c, col = i % c;
            Detection d;
            // With stride 16 the grid is 40 wide, so cell 85 is row 2, column 5; an x offset of
            // 0.5 and f = 2 give cx = 5.5 × 16 × 2 = 176. A raw width of 0 gives exp(0) × 16 × 2 =
            // 32, hence x = 160.
            const double cx = (col + pb[4 * i]) * s * f, cy = (r + pb[4 * i + 1]) * s * f;
            d.largeur = std::exp(pb[4 * i + 2]) * s * f;
            d.hauteur = std::exp(pb[4 * i + 3]) * s * f;
            d.x = cx - d.largeur / 2;
            d.y = cy - d.hauteur / 2;
            d.score = score;
            for (int j = 0; j < 5; ++j) {
                d.reperes[j] = {(pk[10 * i + 2 * j] + col) * s * f, (pk[10 * i + 2 * j + 1] + r) * s * f};
            }
            detections.push_back(d);
        }
    }
    return detections;
}

std::vector<Detection> passe_yunet(modeles::SessionOnnx& yunet, const cv::Mat& image, double seuil, double f) {
    if (image.cols > COTE_YUNET || image.rows > COTE_YUNET || image.type() != CV_8UC3) {
        throw std::invalid_argument("passe_yunet : image BGR d'au plus 640 × 640 attendue.");
    }
    cv::Mat toile(COTE_YUNET, COTE_YUNET, CV_8UC3, cv::Scalar::all(0));
    // The copy writes into the canvas because the view already has the image's size and type.
    // Placing it at the origin means that `f` alone maps results back, with no offset to subtract.
    image.copyTo(toile(cv::Rect(0, 0, image.cols, image.rows)));
    const cv::Mat entree = cv::dnn::blobFromImage(toile, 1.0, cv::Size(), cv::Scalar(), false, false, CV_32F);
    return supprimer_recouvrements(decoder_yunet(yunet.executer(entree, noms_sorties_yunet()), seuil, f));
}

}  // namespace vireline::ostravel::visages
