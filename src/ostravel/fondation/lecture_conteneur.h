#pragma once
// What a media file's container says of itself (streams, rates, durations, timecode tags), read
// in this process through libavformat — the figures ffprobe prints, without its process.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vireline::ostravel::fondation {

struct FluxConteneur {
    bool video = false;  // a picture stream (a cover picture included, as ffprobe lists it)
    bool audio = false;
    double fps = 0;              // average rate, else the base rate; 0 when neither is known
    double fps_base = 0;         // the base rate (ffprobe's r_frame_rate); 0 when unknown
    std::int64_t nb_frames = 0;  // as the container counts them; 0 when it does not say
    double duree_s = 0;          // the stream's own duration; 0 when unknown
    int largeur = 0, hauteur = 0;
    std::string timecode;  // the stream's "timecode" tag
};

struct LectureConteneur {
    std::vector<FluxConteneur> flux;
    double duree_s = 0;    // the container's duration (a start offset included); 0 when unknown
    std::string timecode;  // the container's own "timecode" tag
};

// Nothing when the file cannot be opened or its streams cannot be read.
std::optional<LectureConteneur> lire_conteneur(const std::filesystem::path& chemin);

}  // namespace vireline::ostravel::fondation
