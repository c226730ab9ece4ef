/*
 * Turns a face into a vector of unit length: align it, stretch its contrast, lay it out as the
 * network's input, run the model and normalise the output. The stretch comes after the alignment,
 * so its percentiles are those of the aligned face and not of the whole frame. Because the vectors
 * have unit length, a plain dot product is enough to compare two of them.
 */
#include "ostravel/visages/empreinte.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "ostravel/fondation/statistiques.h"
#include "ostravel/visages/alignement.h"
#include "ostravel/visages/constantes.h"

namespace vireline::ostravel::visages {

cv::Mat etirer(const cv::Mat& image_f32, double bas, double haut) {
    std::vector<cv::Mat> canaux;
    cv::split(image_f32, canaux);
    for (cv::Mat& canal : canaux) {
        // The values are copied as one block, which needs rows without gaps; the clone serves only
        // for the percentiles, and the loop below writes to the channel itself.
        cv::Mat continu = canal.isContinuous() ? canal : canal.clone();
        std::vector<float> valeurs(continu.ptr<float>(), continu.ptr<float>() + continu.total());
        const double lo = fondation::centile(valeurs, bas), hi = fondation::centile(valeurs, haut);
        // The floor of 1 avoids a division by zero on a flat channel, which then becomes 0
        // throughout. With lo 50 and hi 100, a value of 75 gives 127.5, stored as 127.
        const double etendue = std::max(hi - lo, 1.0);
        for (int r = 0; r < canal.rows; ++r) {
            float* p = canal.ptr<float>(r);
            for (int c = 0; c < canal.cols; ++c) {
                p[c] = static_cast<float>(std::floor(std::clamp((p[c] - lo) * 255.0 / etendue, 0.0, 255.0)));
            }
        }
    }
    cv::Mat resultat;
    cv::merge(canaux, resultat);
    return resultat;
}

cv::Mat entree_empreinte(const cv::Mat& face, const modeles::ConventionEntree& convention) {
    const int dims[] = {1, 3, face.rows, face.cols};
    cv::Mat entree(4, dims, CV_32F);
    for (int c = 0; c < 3; ++c) {
        // The face is stored blue first, so for a model that wants red first plane 0 reads channel
        // 2 and plane 2 reads channel 0.
        const int source = convention.rouge_vert_bleu ? 2 - c : c;
        float* plan = entree.ptr<float>(0, c);
        for (int y = 0; y < face.rows; ++y) {
            const cv::Vec3f* ligne = face.ptr<cv::Vec3f>(y);
            for (int x = 0; x < face.cols; ++x) {
                plan[y * face.cols + x] =
                    static_cast<float>((ligne[x][source] - convention.moyenne) * convention.echelle);
            }
        }
    }
    return entree;
}

Empreinte empreinte(modeles::SessionOnnx& modele, const modeles::ConventionEntree& convention, const cv::Mat& frame,
                    const std::array<cv::Point2d, 5>& reperes) {
    const cv::Mat face = etirer(aligner(frame, reperes), 2.0, 98.0);
    const std::vector<cv::Mat> sorties = modele.executer(entree_empreinte(face, convention));
    if (sorties.empty() || sorties[0].total() == 0)
        throw std::runtime_error("Le modèle " + modele.nom() + " ne rend rien.");
    const cv::Mat sortie = sorties[0].isContinuous() ? sorties[0] : sorties[0].clone();
    Empreinte e(sortie.ptr<float>(), sortie.ptr<float>() + sortie.total());
    const double norme = std::sqrt(std::inner_product(e.begin(), e.end(), e.begin(), 0.0));
    // An all-zero output stays as it is, and its similarity with any finite embedding is then 0.
    if (norme > 0) {
        for (float& v : e) v = static_cast<float>(v / norme);
    }
    return e;
}

Empreinte empreinte(const cv::Mat& frame, const std::array<cv::Point2d, 5>& reperes) {
    const modeles::JeuModeles jeu = modeles::jeu_modeles(fondation::Environnement::courant());
    auto modele = modeles::session(jeu.empreinte.onnx);
    return empreinte(*modele, jeu.empreinte.entree, frame, reperes);
}

double similarite(const Empreinte& a, const Empreinte& b) {
    double s = 0.0;
    // With vectors of different lengths only the common leading part counts.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) s += static_cast<double>(a[i]) * b[i];
    return s;
}

}  // namespace vireline::ostravel::visages
