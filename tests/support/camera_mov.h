#pragma once
// A camera-like MOV made at test time: H.264 with access unit delimiters (x264 aud=1), 25 fps,
// PCM sound tracks and a timecode track, its media data laid out in packets as cameras write it:
// a timecode block, N frames, then one sound block per sound track. ffmpeg encodes the streams;
// the packets and the index are written here (ffmpeg's muxer interleaves by time, not by packet).
// This writer is independent of the application's atom code so that it can check it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vireline::test {

struct OptionsCamera {
    int images = 50;  // a multiple of images_par_paquet
    int images_par_paquet = 5;
    int pistes_son = 2;  // stereo 16-bit PCM at 48 kHz each
    std::string taille = "320x240";
    // Writes five marker bytes 00 00 00 02 09 into every sound block, followed by bytes that a
    // frame would never have (payload byte, zero length, or a delimiter type).
    bool marqueurs_dans_le_son = false;
};

struct EnregistrementCamera {
    std::filesystem::path saine;                  // the healthy MOV
    std::uint64_t debut_media = 0;                // first byte of the mdat payload
    std::uint64_t fin_media = 0;                  // end of the mdat payload
    std::vector<std::uint64_t> positions_images;  // of every frame in the healthy file
    std::vector<std::uint32_t> tailles_images;
    std::uint64_t octets_son_par_paquet = 0;  // per sound track
    std::uint64_t octets_repere = 4;
};

// Writes `dossier/nom` (a .MOV). Cached in nothing: cheap (one short ffmpeg encode, shared).
EnregistrementCamera camera_mov(const std::filesystem::path& dossier, const std::string& nom,
                                const OptionsCamera& options = {});

// Writes `sortie` with the bytes [debut, fin) of `source` (a recording cut off, or its raw data).
void copier_plage(const std::filesystem::path& source, const std::filesystem::path& sortie, std::uint64_t debut,
                  std::uint64_t fin);

// ffmpeg's framemd5 lines of the first video stream (hash per decoded frame), comments removed.
std::vector<std::string> framemd5_video(const std::filesystem::path& fichier);
// Decoded sound of every audio stream as interleaved signed 16-bit samples of the first stream.
std::string son_decode(const std::filesystem::path& fichier, int flux = 0);

}  // namespace vireline::test
