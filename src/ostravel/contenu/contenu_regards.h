#pragma once
// Floor and ceiling survey of a clip: two key frames a second, each marked when it looks like
// the floor or the ceiling (the reader is sure of nothing and the image has almost no edges).
// Floor tiles and ceilings are sharp and steady, so quality measures miss them; the trimming
// rules use this survey to cut such pieces away.

#include <optional>
#include <string>
#include <vector>

#include "ostravel/vision/lecteur.h"

namespace vireline::ostravel::contenu {

inline constexpr double CONFIANCE_MUETTE = 0.4;
inline constexpr double BORDS_PAUVRES = 5.5;
inline constexpr double SEUIL_ETIQUETTE_SOL = 0.1;

// Labels that exempt a frame: water, and drinking.
inline constexpr const char* EAU[] = {"sea",      "lake",     "pool",       "ocean",      "water",     "liquid",
                                      "swimming", "swimsuit", "underwater", "water_body", "watersport"};
inline constexpr const char* BOIRE[] = {"utensil", "tableware", "drinking_glass"};

struct Regard {
    double instant_s = 0.0;  // frame index / 2
    bool suspect = false;    // looks like the floor or the ceiling
    bool visage = false;     // the reader saw a face
};

// One entry per half second of the clip on which the reader did not report failure, in order.
// Raises FFmpegNotFoundError when ffmpeg cannot be found, and when the reader is broken.
std::vector<Regard> regards(const std::string& chemin);
std::vector<Regard> regards(const std::string& chemin, vision::LecteurImages& lecteur);

// The exact ffmpeg arguments (without the program) of the two runs: key frames into
// `motif` (".../%05d.jpg"), then the edge energy of those frames.
std::vector<std::string> arguments_images_cles(const std::string& chemin, const std::string& motif);
std::vector<std::string> arguments_bords(const std::string& motif);

// Every number following "signalstats.YAVG=" in ffmpeg's diagnostic text, in order.
std::vector<double> energies_des_bords(const std::string& diagnostic);

// Whether a frame is suspect, from its labels (kept from 0.1 up) and its edge energy, if any.
bool image_suspecte(const std::vector<vision::Etiquette>& etiquettes, std::optional<double> energie);

}  // namespace vireline::ostravel::contenu
