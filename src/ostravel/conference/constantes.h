#pragma once
// Sizes, thresholds and names of the conference sort: the shot measurements, the speaker
// cards and the arrangement into speaker and audience folders.

#include <array>

namespace vireline::ostravel::conference {

// Shot measurements and persons.
inline constexpr int MIN_PLANS = 3;                // shots a person must be seen in to get a card
inline constexpr double H_GROUPE = 60.0;           // smallest face height forming persons (pixels of 1280 × 720)
inline constexpr double SEUIL_VISAGES = 0.7;       // detector score of the conference faces
inline constexpr double HAUTEUR_EMPREINTE = 40.0;  // smallest face that gets an embedding and a thumbnail
inline constexpr double SCORE_EMPREINTE = 0.8;
inline constexpr int COTE_VIGNETTE = 64;               // thumbnail side, pixels
inline constexpr double HAUTEUR_VIGNETTE_MAX = 400.0;  // faces this tall are a card's thumbnail only as a last resort
inline constexpr double MEME_PERSONNE = 0.34;          // cosine similarity grouping faces into one person
inline constexpr int IMAGES_MIN = 3;                   // frames examined per shot: length / 3 within these bounds
inline constexpr int IMAGES_MAX = 24;
inline constexpr double SON_DUREE_S = 30.0;  // sound measured at the start of each shot
inline constexpr int FILS_MESURE = 4;        // shots measured at once

// Arrangement.
inline constexpr const char* PUBLIC_ASSIS = "Public assis";
inline constexpr const char* PUBLIC_DEBOUT = "Public debout";
inline constexpr const char* B_ROLL = "B-roll";
inline constexpr std::array<const char*, 3> PUBLIC = {PUBLIC_ASSIS, PUBLIC_DEBOUT, B_ROLL};
inline constexpr const char* CLASSE_SCENE = "scene";
inline constexpr double H_PRESENT = 50.0;   // smallest face height showing a speaker present
inline constexpr int VOISINS = 2;           // neighbours on each side averaged into the features
inline constexpr int SANDWICH = 5;          // furthest reach, in stage shots, of the sandwich rule
inline constexpr double SEUL_LONG = 120.0;  // a solo shot this long (s) proves its speaker speaks alone
inline constexpr const char* MODELE = "modele_conference.json";
inline constexpr int CARACTERISTIQUES_FIXES = 13;  // features before the scene labels

}  // namespace vireline::ostravel::conference
