#pragma once
// What DaVinci Resolve reads from a file when it imports it, as the simulator reproduces it:
// one read of the container for rate, frame count, start timecode, picture size and streams. A subtitle
// file (.srt) is a pool clip of its own; no scripting call places its captions.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vireline::ostravel::resolve {

struct MediaSonde {
    bool video = false;
    bool audio = false;
    bool image_fixe = false;
    bool sous_titres = false;
    double fps = 0;           // 0 when the file has no picture
    std::string fps_texte;    // as Resolve writes it ("25", "29.97"); empty without picture
    std::int64_t frames = 0;  // in `fps`, or in the caller's rate for sound only
    std::int64_t start = 0;   // first frame number from the start timecode
    std::string start_tc;     // that timecode as the file carries it ("" when none)
    int largeur = 0, hauteur = 0;
    double duree_s = 0;
    std::string type() const;  // "Video + Audio", "Video", "Audio", "Still", "Subtitle"
};

// Probes `path`; `cadence_projet` counts the frames of a file without picture. Nothing when
// the file cannot be read (Resolve leaves it out of the import).
std::optional<MediaSonde> sonder_media(const std::filesystem::path& path, double cadence_projet);

// Frame number of a timecode "HH:MM:SS:FF" (";" before the frames: drop frame) at `fps`.
std::optional<std::int64_t> images_de_timecode(const std::string& timecode, double fps);
// "HH:MM:SS:FF" of a frame count at `fps` (non-drop).
std::string timecode_de_frames(std::int64_t frames, double fps);
// A rate as Resolve writes it: at most three decimals, no trailing zeros ("25", "29.97").
std::string texte_fps(double fps);

}  // namespace vireline::ostravel::resolve
