#pragma once
// What one frame says, from the observations of the image reader: persons, labels, the
// dominant face, the measures of the largest face, closed eyes and raised arms.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/vision/lecteur.h"

namespace vireline::ostravel::contenu {

struct MesuresVisage {
    double taille = 0.0;   // height of the largest face
    double qualite = 0.0;  // its capture quality
    bool sourire = false;
    bool regard = false;  // some face looks into the lens
    bool yeux_fermes = false;
};

struct LectureImage {
    int personnes = 0;
    std::map<std::string, double> etiquettes;
    bool dominant = false;
    MesuresVisage mesures;
    int bras_leves = 0;
};

// The eight requests of one frame, in the order they are performed (face rectangles at revision 3).
vision::Demande demande_image();

// One face fills the frame: tall enough, centred, not turned away, and alone or well ahead of the second.
bool visage_dominant(const std::vector<vision::Visage>& visages);

// The measures of the largest face; the face requests are matched on the box height.
MesuresVisage mesures_visage(const vision::Observations& obs);

// Both measurable eyes look closed (a single measurable eye decides alone).
bool yeux_fermes(const vision::ReperesVisage& reperes);

// Persons with a hand clearly above its shoulder.
int bras_leves(const std::vector<vision::Corps>& corps);

// The frame's reading; a reported failure (nothing) reads as an empty frame.
LectureImage lire_image(const std::optional<vision::Observations>& obs);

// Feature-print bytes read as consecutive little-endian 32-bit floats.
std::vector<float> flottants_petit_boutiens(const std::vector<std::uint8_t>& octets);

}  // namespace vireline::ostravel::contenu
