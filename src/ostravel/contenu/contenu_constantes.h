#pragma once
// The thresholds and frame counts of the content reading, shared by the per-clip reading
// (contenu.h) and the per-frame rules (contenu_image.h).

namespace vireline::ostravel::contenu {

inline constexpr int IMAGES_PAR_CLIP = 3;
inline constexpr double SEUIL_ETIQUETTE = 0.15;
inline constexpr double SEUIL_PERSONNE = 0.5;
inline constexpr double VISAGE_HAUTEUR = 0.12;
inline constexpr double VISAGE_LACET = 0.8;  // radians
inline constexpr double FACE_DUREE = 10.0;   // seconds
inline constexpr int FACE_IMAGES = 12;
inline constexpr double FACE_PART = 0.8;
inline constexpr double VISAGE_COMPTE = 0.08;
inline constexpr double VISAGE_PLEIN = 0.3;
inline constexpr const char* JOIE[] = {"Smile", "Scream"};
inline constexpr double OEIL_FERME = 0.2;
inline constexpr double PORTRAIT = 0.2;
inline constexpr int OEIL_IMAGES = 8;
inline constexpr double BRAS_ARTICULATION = 0.3;
inline constexpr double BRAS_MARGE = 0.02;

}  // namespace vireline::ostravel::contenu
