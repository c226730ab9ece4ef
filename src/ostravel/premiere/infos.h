#pragma once
// What the Premiere export needs to know of a rush, from one ffprobe run.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/premiere/base_temps.h"

namespace vireline::ostravel::premiere {

inline constexpr int CANAUX_MAX = 4;

struct InfosMedia {
    double fps = 25.0;        // rounded to 3 decimals
    double duree = 0.0;       // seconds
    std::int64_t images = 0;  // duree × fps to the nearest whole number
    int largeur = 1920;
    int hauteur = 1080;
    int canaux = 0;         // audio channels, at most CANAUX_MAX
    int frequence = 48000;  // sample rate of the first audio stream
    Timecode timecode;      // start timecode of the file (00:00:00:00 without one)
};

// The ffprobe arguments (without the program).
std::vector<std::string> infos_arguments(const std::string& chemin);

// Reads ffprobe's JSON answer. Nothing when it names no video stream or no usable duration:
// such a rush cannot be placed (Premiere would get a 0-second clip it cannot link).
// The rate is the average frame rate: an AVCHD file says r_frame_rate 50 for 25 images a
// second. When the nominal rate is within 1 % of the average (a variable-rate phone clip at
// 29.99 against 30000/1001), the nominal one is kept so that the clip conforms exactly.
std::optional<InfosMedia> lire_infos(const std::string& json_ffprobe);

// Probes one rush (ffprobe located by find_tool). Nothing when ffprobe cannot read it.
std::optional<InfosMedia> infos(const std::string& chemin);

// Probes every rush, `fils` at a time; the map holds only the readable ones.
std::map<std::string, InfosMedia> infos_de_tous(const std::vector<std::string>& chemins, int fils = 8);

}  // namespace vireline::ostravel::premiere
