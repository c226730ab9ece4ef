#pragma once
// One inference session per model file and per process, on OpenCV's DNN module (CPU).
// The first use downloads the file when it is missing; several threads asking at once wait
// for a single load. A failed load is not kept: the next use tries again.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "ostravel/modeles/modeles.h"

namespace vireline::ostravel::modeles {

class SessionOnnx {
public:
    SessionOnnx(std::string nom, const std::filesystem::path& fichier);
    const std::string& nom() const { return nom_; }
    // Runs the network on `entree` (NCHW) and returns the outputs named `sorties` (all
    // unconnected outputs when empty), in that order. Calls are serialised: an OpenCV network
    // keeps its buffers between calls.
    std::vector<cv::Mat> executer(const cv::Mat& entree, const std::vector<std::string>& sorties = {});

private:
    std::string nom_;
    std::mutex mutex_;
    cv::dnn::Net reseau_;
};

// The session of `modele`, loaded (and downloaded into `source.dossier` when missing) on first use.
std::shared_ptr<SessionOnnx> session(const ModeleOnnx& modele, const SourceModeles& source);
// The same with this process's settings.
std::shared_ptr<SessionOnnx> session(const ModeleOnnx& modele);

// The file of `modele` in the cache, downloaded when missing. Raises TelechargementImpossible.
std::filesystem::path assurer_fichier(const ModeleOnnx& modele, const SourceModeles& source);

// Number of model files loaded by this process so far (each load counted once).
int chargements_effectues();

}  // namespace vireline::ostravel::modeles
