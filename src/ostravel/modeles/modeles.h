#pragma once
// The ONNX models of faces and objects, where they are cached and where they come from.
//
// Settings (environment variables, read at each use):
//   VIRELINE_MODELES_URL   base address of the model repository (HTTPS only); default: the
//                          OpenCV Zoo's models folder on GitHub.
//   VIRELINE_MODELES_CA    a certificate bundle to trust instead of the system's (the
//                          certificates are always checked).
//   VIRELINE_MODELES       "zoo" (default: YuNet, SFace, YOLOX-s of the OpenCV Zoo) or
//                          "substituts" (YuNet, MobileFaceNet, YOLOX-nano: stand-ins used
//                          where SFace cannot be had).
// The cache is the folder "modeles" of the application's support folder.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "ostravel/fondation/systeme.h"

namespace vireline::ostravel::modeles {

inline constexpr const char* VARIABLE_ADRESSE = "VIRELINE_MODELES_URL";
inline constexpr const char* VARIABLE_CERTIFICATS = "VIRELINE_MODELES_CA";
inline constexpr const char* VARIABLE_JEU = "VIRELINE_MODELES";
inline constexpr const char* ADRESSE_PAR_DEFAUT = "https://github.com/opencv/opencv_zoo/raw/main/models/";
inline constexpr const char* DOSSIER_MODELES = "modeles";

struct ModeleOnnx {
    std::string nom;             // for messages ("YuNet")
    std::string fichier;         // name in the cache folder ("yunet.onnx")
    std::string chemin_distant;  // under the base address
};

// How a model wants its pixels: value = (pixel − moyenne) × echelle, in the given channel order.
struct ConventionEntree {
    bool rouge_vert_bleu = true;
    double moyenne = 0.0;
    double echelle = 1.0;
};

struct ModeleEmpreinte {
    ModeleOnnx onnx;
    ConventionEntree entree;
    double seuil_meme = 0.34;  // cosine similarity from which two faces are one person, for this model
};

struct ModeleObjets {
    ModeleOnnx onnx;
    int cote = 640;  // square input side; the image is letterboxed into it (padding 114)
    bool rouge_vert_bleu = false;
};

struct JeuModeles {
    std::string nom;
    ModeleOnnx detecteur;  // YuNet
    ModeleEmpreinte empreinte;
    ModeleObjets objets;  // YOLOX, 80 COCO classes
};

JeuModeles jeu_zoo();
JeuModeles jeu_substituts();
// The set named by VIRELINE_MODELES; raises (French message) on an unknown name.
JeuModeles jeu_modeles(const fondation::Environnement& env);

// Where models are read from and fetched.
struct SourceModeles {
    std::filesystem::path dossier;
    std::string adresse;  // ends with "/"
    std::optional<std::filesystem::path> certificats;
    std::chrono::seconds delai{60};  // longest wait without any byte received
};

// Raises (French message) when the base address is not an HTTPS address.
SourceModeles source_modeles(const fondation::Environnement& env);

// The cache folder, its file for `modele`, and its address.
std::filesystem::path fichier_local(const ModeleOnnx& modele, const SourceModeles& source);
std::string adresse_distante(const ModeleOnnx& modele, const SourceModeles& source);

}  // namespace vireline::ostravel::modeles
