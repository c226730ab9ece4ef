#pragma once
// The camera sound of the open timeline, piece by piece: which part of which rush is heard
// where on the timeline. Music and sound-only files are never subtitled.

#include <filesystem>
#include <string>
#include <vector>

#include "ostravel/resolve/api.h"

namespace vireline::ostravel::sous_titres {

struct MorceauParole {
    std::filesystem::path chemin;  // the rush
    double debut_s = 0.0;          // the part used, seconds from the rush's first frame
    double fin_s = 0.0;
    double position_s = 0.0;  // where it starts, seconds from the timeline's first frame
};

// True for a clip whose "Type" holds pictures ("Video", "Video + Audio", any case).
bool type_avec_image(const std::string& type);

// Every audio item of a camera clip with a file, in track order; the same part of one rush
// at the same place on two tracks (camera microphone and a copy) counted once.
std::vector<MorceauParole> paroles_de_la_timeline(const resolve::Timeline& timeline, double fps);

}  // namespace vireline::ostravel::sous_titres
