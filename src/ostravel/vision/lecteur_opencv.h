#pragma once
// The Linux image reader: OpenCV's DNN module on the models of the application's cache
// ("modeles" in the support folder, downloaded on first use).
//   human rectangles      YOLOX persons, with the detector's confidence
//   scene labels          YOLOX objects through the COCO table (etiquettes_coco.h)
//   face rectangles       YuNet, yaw from the five landmarks
//   capture quality       sharpness, size and score of the face (mesures_faciales.h)
//   expressions, gaze     "Smile"/"Neutral" from the mouth's width; "Camera" for a frontal, level face
//   feature print         empreinte_image.h
//   body pose, landmarks  no model: no joints, no eye points

#include <memory>

#include <opencv2/core.hpp>

#include "ostravel/modeles/modeles.h"
#include "ostravel/modeles/session.h"
#include "ostravel/vision/lecteur.h"

namespace vireline::ostravel::vision {

inline constexpr double SEUIL_VISAGE_LECTURE = 0.7;  // lowest YuNet score of a face in content reading
inline constexpr double SEUIL_OBJET = 0.15;          // lowest YOLOX confidence kept (labels start at 0.15)
inline constexpr const char* SANS_POSE = "aucun modèle de pose du corps sur ce système : bras levés comptés à 0";
inline constexpr const char* SANS_REPERES = "aucun modèle de repères des yeux sur ce système : yeux comptés ouverts";

class LecteurOpenCV : public LecteurImages {
public:
    // Loads (and fetches when missing) the detector and object models. Raises with the reason.
    LecteurOpenCV(const modeles::JeuModeles& jeu, const modeles::SourceModeles& source);

    std::optional<Observations> lire(const Image& image, const Demande& demande) override;
    // The same on a decoded image (blue-green-red bytes).
    Observations lire_image(const cv::Mat& bgr, const Demande& demande);
    // Body pose and face landmarks: no model here.
    std::optional<std::string> sans_reponse(Requete requete) const override;

private:
    modeles::JeuModeles jeu_;
    std::shared_ptr<modeles::SessionOnnx> yunet_;
    std::shared_ptr<modeles::SessionOnnx> yolox_;
};

// The back-end with this process's settings.
std::shared_ptr<LecteurImages> ouvrir_lecteur_opencv();

}  // namespace vireline::ostravel::vision
