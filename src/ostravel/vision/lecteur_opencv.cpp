/*
 * Answers content requests about one image by running only the detectors those requests need. An
 * image is decoded once; one object pass serves persons and scene labels, one face pass serves the
 * four face requests, and the whole-image descriptor needs no network. Pixel boxes are converted
 * to the normalised, bottom-left convention before they leave. The two network sessions are opened
 * at construction and reused by each call.
 */
#include "ostravel/vision/lecteur_opencv.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ostravel/visages/constantes.h"
#include "ostravel/visages/yunet.h"
#include "ostravel/vision/empreinte_image.h"
#include "ostravel/vision/etiquettes_coco.h"
#include "ostravel/vision/mesures_faciales.h"
#include "ostravel/vision/objets_yolox.h"

namespace vireline::ostravel::vision {

namespace {

bool demande(const Demande& d, Requete r) {
    return std::find(d.requetes.begin(), d.requetes.end(), r) != d.requetes.end();
}

// Pixels (origin top-left) → normalised, origin bottom-left.
Boite normaliser(const cv::Rect2d& r, const cv::Size& taille) {
    Boite b;
    b.x = r.x / taille.width;
    // The box's lower edge becomes its y: in an image 1000 high, a box at y = 200 with height 100
    // gives 1 − 300 / 1000 = 0.7. Nothing is clamped, so a box that crosses the image edge keeps
    // values outside 0..1.
    b.y = 1.0 - (r.y + r.height) / taille.height;
    b.largeur = r.width / taille.width;
    b.hauteur = r.height / taille.height;
    return b;
}

// YuNet on an image brought to fit its 640 × 640 input.
std::vector<visages::Detection> visages_de(modeles::SessionOnnx& yunet, const cv::Mat& bgr) {
    // Capping at 1 means small images are never enlarged. A 1920 × 1080 image gives r = 1/3, an
    // input of 640 × 360 and f = 3 to bring boxes back.
    const double r = std::min(1.0, static_cast<double>(visages::COTE_YUNET) / std::max(bgr.cols, bgr.rows));
    cv::Mat entree = bgr;
    if (r < 1.0) {
        cv::resize(bgr, entree,
                   cv::Size(std::min(visages::COTE_YUNET, static_cast<int>(std::lround(bgr.cols * r))),
                            std::min(visages::COTE_YUNET, static_cast<int>(std::lround(bgr.rows * r)))),
                   0, 0, cv::INTER_AREA);
    }
    // Taken from the actual width after rounding, and applied to both axes.
    const double f = static_cast<double>(bgr.cols) / entree.cols;
    return visages::passe_yunet(yunet, entree, SEUIL_VISAGE_LECTURE, f);
}

}  // namespace

// The model set is copied into jeu_ because lire_image needs its object-model description at each
// detection, long after construction.
LecteurOpenCV::LecteurOpenCV(const modeles::JeuModeles& jeu, const modeles::SourceModeles& source)
    : jeu_(jeu), yunet_(modeles::session(jeu.detecteur, source)), yolox_(modeles::session(jeu.objets.onnx, source)) {}

std::optional<Observations> LecteurOpenCV::lire(const Image& image, const Demande& d) {
    // Bytes in memory take precedence over the path, and both branches yield the 3-channel
    // blue-green-red image the steps below expect.
    const cv::Mat bgr = image.jpeg_en_memoire ? cv::imdecode(cv::_InputArray(*image.jpeg_en_memoire), cv::IMREAD_COLOR)
                                              : cv::imread(image.jpeg.string(), cv::IMREAD_COLOR);
    if (bgr.empty()) return std::nullopt;  // an unreadable image is a failure of the call
    return lire_image(bgr, d);
}

// The parameter is called `d` because the header's name for it, `demande`, would hide the helper
// function used throughout the body.
Observations LecteurOpenCV::lire_image(const cv::Mat& bgr, const Demande& d) {
    Observations obs;
    const cv::Size taille = bgr.size();
    if (demande(d, Requete::humains) || demande(d, Requete::classification)) {
        const std::vector<Objet> objets = detecter_objets(*yolox_, jeu_.objets, bgr, SEUIL_OBJET);
        if (demande(d, Requete::humains)) {
            for (const Objet& o : objets) {
                if (o.classe == CLASSE_PERSONNE) obs.humains.push_back({o.confiance, o.boite.height / taille.height});
            }
        }
        if (demande(d, Requete::classification)) obs.etiquettes = etiquettes_scene(objets);
    }
    const bool faces = demande(d, Requete::visages) || demande(d, Requete::qualite_visages) ||
                       demande(d, Requete::expressions) || demande(d, Requete::regard);
    if (faces) {
        // The lists asked for are filled in the same pass, so an index designates the same face in
        // each. Gaze entries carry no box, which makes this order their only link to a face.
        for (const visages::Detection& v : visages_de(*yunet_, bgr)) {
            const cv::Rect2d rect(v.x, v.y, v.largeur, v.hauteur);
            const Boite b = normaliser(rect, taille);
            if (demande(d, Requete::visages)) obs.visages.push_back({b, lacet(v.reperes)});
            if (demande(d, Requete::qualite_visages)) {
                // Sharpness is measured on the pixel rectangle, while the size passed is the
                // normalised height, a fraction of the image.
                obs.qualites.push_back({b, qualite_capture(nettete(bgr, rect), b.hauteur, v.score)});
            }
            if (demande(d, Requete::expressions)) {
                const double s = score_sourire(v.reperes);
                // The two scores are complementary: a smile of 0.8 leaves 0.2 for "Neutral".
                obs.expressions.push_back({b, {{"Smile", s}, {"Neutral", 1.0 - s}}});
            }
            if (demande(d, Requete::regard))
                obs.regards.push_back({regarde_camera(v.reperes) ? "Camera" : "Elsewhere"});
        }
    }
    // Body pose and face landmarks (eyes): no model here, so no observation.
    if (demande(d, Requete::empreinte))
        obs.empreinte = octets_flottants([&] {
            const std::vector<float> e = empreinte_image(bgr);
            return std::vector<double>(e.begin(), e.end());
        }());
    return obs;
}

std::optional<std::string> LecteurOpenCV::sans_reponse(Requete requete) const {
    if (requete == Requete::pose) return SANS_POSE;
    if (requete == Requete::reperes) return SANS_REPERES;
    return std::nullopt;
}

std::shared_ptr<LecteurImages> ouvrir_lecteur_opencv() {
    const fondation::Environnement env = fondation::Environnement::courant();
    return std::make_shared<LecteurOpenCV>(modeles::jeu_modeles(env), modeles::source_modeles(env));
}

}  // namespace vireline::ostravel::vision
