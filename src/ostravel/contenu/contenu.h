#pragma once
// What the frames of a clip show: persons, scene labels, the dominant face and how it looks
// (size, capture quality, smile, gaze into the lens, closed eyes), raised arms, and the
// feature print of the middle frame, read on a few frames (grabbed by ffmpeg, or taken from the
// scoring's decode) through the image-reading seam (ostravel/vision). The shooting date, camera and drone flag come
// from the metadata (ostravel/metadonnees), read once before any frame.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostravel/contenu/contenu_constantes.h"
#include "ostravel/contenu/contenu_flux.h"
#include "ostravel/vision/lecteur.h"

namespace vireline::ostravel::contenu {

// The reading of one clip. Counts are frames; heights are fractions of the frame height.
struct Contenu {
    std::string chemin;
    int personnes_max = 0;
    int images_avec_personnes = 0;
    int images = 0;  // frames grabbed and read without an exception (a reported failure counts)
    std::map<std::string, double> etiquettes;  // label → mean confidence over `images`
    std::optional<double> date;                // seconds since the epoch
    std::string source_date;                   // the tag that gave it (Metadonnees::source_date)
    std::string camera;
    bool drone = false;
    std::vector<float> empreinte;  // feature print of the middle frame
    int visages_dominants = 0;
    bool face_camera = false;
    double visage_taille = 0.0;
    double visage_qualite = 0.0;
    int images_sourire = 0;
    int images_regard = 0;
    int images_yeux = 0;  // frames of the eye pass, 0 when it did not run
    int images_yeux_fermes = 0;
    int bras_leves = 0;
    int images_bras_leves = 0;
    std::string erreur;  // last failure met while reading a frame
};

// At least one frame read and no person on any.
bool sans_personne(const Contenu& c);

// Human interest of the shot, 0 to 1, 3 decimals; 0 without a face.
double note_contenu(const Contenu& c);

// True when an image reader can be used in this process.
bool disponible();

// Sampling instants of `analyser`: 0.2, 0.5 and 0.8 of the length, or 0.0 alone when d <= 0.
std::vector<double> instants_echantillon(double duree_s);
// The same over the pictures' span: shifted by its start.
std::vector<double> instants_echantillon(const PlageImages& plage);
// `n` instants evenly spread over the span, each in the middle of its share (the eye pass's and
// the face-to-camera pass's).
std::vector<double> instants_repartis(const PlageImages& plage, int n);

// The reading of one clip with the reader of this process (raises when there is none) or
// with `lecteur`. A frame that fails is skipped; raises only when the metadata read fails.
// The instants are spread over `plage` (contenu_flux.h; a length alone is the span from 0).
// With `images` (frames taken from a decode that ran anyway, contenu_flux.h) no frame is
// grabbed: the frames of every pass come from there, and an instant missing there is skipped.
Contenu analyser(const std::string& chemin, double duree_s);
Contenu analyser(const std::string& chemin, double duree_s, vision::LecteurImages& lecteur,
                 const ImagesSaisies* images = nullptr);
Contenu analyser(const std::string& chemin, const PlageImages& plage, vision::LecteurImages& lecteur,
                 const ImagesSaisies* images = nullptr);

// Eye pass: (frames looked at, frames whose largest face has its eyes closed) over `images`
// frames evenly spread over the clip.
std::pair<int, int> yeux_du_plan(const std::string& chemin, double duree_s, int images = OEIL_IMAGES);
std::pair<int, int> yeux_du_plan(const std::string& chemin, double duree_s, vision::LecteurImages& lecteur,
                                 int images = OEIL_IMAGES);

// Face-to-camera confirmation: a dominant face on at least 10 of 12 frames spread evenly.
bool face_camera(const std::string& chemin, double duree_s);
bool face_camera(const std::string& chemin, double duree_s, vision::LecteurImages& lecteur);

}  // namespace vireline::ostravel::contenu
