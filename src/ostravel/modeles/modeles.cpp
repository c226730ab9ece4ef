/*
 * Describes which models to use and where they are kept, from the settings of an Environnement.
 * One function picks between two fixed sets by name, another works out the cache folder, base
 * address and optional certificate bundle. The last two join a model of the set to that source,
 * giving its path on disk and its address. No model is fetched or loaded here.
 */
#include "ostravel/modeles/modeles.h"

#include <stdexcept>

#include "ostravel/fondation/paths.h"

namespace vireline::ostravel::modeles {

namespace {

// Shared by both sets, so switching from one to the other keeps using the same cached detector
// file.
ModeleOnnx yunet() { return {"YuNet", "yunet.onnx", "face_detection_yunet/face_detection_yunet_2023mar.onnx"}; }

}  // namespace

JeuModeles jeu_zoo() {
    JeuModeles jeu;
    jeu.nom = "zoo";
    jeu.detecteur = yunet();
    // SFace takes the stretched face as red-green-blue values 0..255; its graph normalises.
    jeu.empreinte = {
        {"SFace", "sface.onnx", "face_recognition_sface/face_recognition_sface_2021dec.onnx"}, {true, 0.0, 1.0}, 0.34};
    jeu.objets = {{"YOLOX", "yolox.onnx", "object_detection_yolox/object_detection_yolox_2022nov.onnx"}, 640, false};
    return jeu;
}

// With this scaling a pixel of 0 becomes about -0.996 and 255 about +0.996.
JeuModeles jeu_substituts() {
    JeuModeles jeu;
    jeu.nom = "substituts";
    jeu.detecteur = yunet();
    // MobileFaceNet: red-green-blue, (x − 127.5) / 128. Its same-person threshold was measured
    // on the real face photos of the test data (see docs/visages.md).
    jeu.empreinte = {{"MobileFaceNet", "mobilefacenet.onnx", "mobilefacenet.onnx"}, {true, 127.5, 1.0 / 128.0}, 0.27};
    jeu.objets = {{"YOLOX-nano", "yolox_nano.onnx", "yolox_nano.onnx"}, 416, false};
    return jeu;
}

JeuModeles jeu_modeles(const fondation::Environnement& env) {
    // The match below is exact: "Zoo" with a capital raises.
    const std::string nom = env.non_vide(VARIABLE_JEU).value_or("zoo");
    if (nom == "zoo") return jeu_zoo();
    if (nom == "substituts") return jeu_substituts();
    throw std::runtime_error("Jeu de modèles inconnu dans " + std::string(VARIABLE_JEU) + " : « " + nom +
                             " » (attendu : zoo ou substituts).");
}

SourceModeles source_modeles(const fondation::Environnement& env) {
    SourceModeles source;
    source.dossier = fondation::paths::application_support_dir(env) / DOSSIER_MODELES;
    source.adresse = env.non_vide(VARIABLE_ADRESSE).value_or(ADRESSE_PAR_DEFAUT);
    // rfind from position 0 tests only the start of the text, and case counts.
    if (source.adresse.rfind("https://", 0) != 0) {
        throw std::runtime_error("L'adresse des modèles doit commencer par https:// : « " + source.adresse + " ».");
    }
    // back() needs a non-empty text, which the prefix test above ensures. adresse_distante only
    // concatenates, so without the slash ".../models" would run into the file name.
    if (source.adresse.back() != '/') source.adresse += '/';
    if (auto ca = env.non_vide(VARIABLE_CERTIFICATS)) source.certificats = *ca;
    return source;
}

std::filesystem::path fichier_local(const ModeleOnnx& modele, const SourceModeles& source) {
    return source.dossier / modele.fichier;
}

std::string adresse_distante(const ModeleOnnx& modele, const SourceModeles& source) {
    return source.adresse + modele.chemin_distant;
}

}  // namespace vireline::ostravel::modeles
