#pragma once
// The measurement of one conference shot: its length, its faces (with embeddings and small
// thumbnails for the clear ones), what the image reader sees (silhouettes, posture, scene
// labels) and the sound of its first 30 seconds. A value the reader of this system cannot give
// is missing, never zero, so that the arrangement's model puts its training median there.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/visages/empreinte.h"

namespace vireline::ostravel::conference {

struct VisageVu {
    double instant_s = 0.0;  // rounded to 0.01 s
    double hauteur = 0.0;    // pixels of the 1280 × 720 frame
    int empreinte = -1;      // number in MesurePlan::empreintes, or −1 (too small or unsure)
};

struct Silhouettes {
    double humains = 0.0;  // mean per frame read
    double visages = 0.0;
    double haut = 0.0;  // mean height of the tallest silhouette (fraction of the frame)
};

struct Posture {
    int debout = 0;  // bodies over all frames
    int assis = 0;
};

struct LectureVision {
    std::optional<Silhouettes> silhouettes;                   // missing without an image reader
    std::optional<Posture> posture;                           // missing without a body-pose reader
    std::optional<std::map<std::string, double>> etiquettes;  // label → summed confidence / 3
};

// [mean level dB, spread p90 − p10 dB, median spectral flatness, 2–8 Hz modulation share].
using MesureSon = std::array<double, 4>;

using Vignette = std::vector<std::uint8_t>;  // COTE_VIGNETTE² × 3 bytes, red-green-blue

struct MesurePlan {
    double duree_s = 0.0;
    int images = 0;
    std::vector<VisageVu> faces;  // in frame order
    LectureVision vision;
    std::optional<MesureSon> son;  // missing with less than one second of sound
    std::vector<visages::Empreinte> empreintes;
    std::vector<Vignette> vignettes;  // same numbering as the embeddings
    // Given by the caller, never cached.
    std::string chemin;
    std::optional<double> date;
};

// Frames examined for a shot of this length: length / 3 clamped to [IMAGES_MIN, IMAGES_MAX].
int nombre_images(double duree_s);

// The length ffprobe gives, 0 when it gives none.
double duree_du_plan(const std::string& chemin);

// The measurement of `chemin`, from the cache when this version of the file was measured before.
// Raises when the cache file exists but cannot be read, or when ffmpeg cannot be found.
MesurePlan analyser_plan(const std::string& chemin);

// The same measured afresh, never touching the cache.
MesurePlan mesurer_plan(const std::string& chemin);

}  // namespace vireline::ostravel::conference
