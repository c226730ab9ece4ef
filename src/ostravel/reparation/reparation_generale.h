#pragma once
// The general repair, for phones, action cameras and drones: every track of the healthy file
// whose samples can be delimited (H.264 / HEVC, AAC, PCM, GoPro telemetry, Apple timed metadata,
// timecode, fixed-size tracks) is rebuilt from the damaged data with its own sample sizes, and the
// compressed data is kept bit for bit (no re-encode). The pro-camera path (reparer_mov.h) stays
// for the cameras it was made for: H.264 with PCM sound.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ostravel/reparation/index_complet.h"

namespace vireline::ostravel::reparation {

// Whether a healthy file's tracks call for the general repair: sound that is not PCM, video that
// is not H.264, or tracks other than picture, sound and timecode.
bool demande_chemin_general(const std::vector<Piste>& pistes);

struct PisteReparee {
    std::string sorte;
    std::string codec;
    std::size_t echantillons = 0;
};

struct ReconstructionGenerale {
    std::vector<TablesPiste> tables;   // of the healthy file
    Parcours parcours;                 // what was found in the damaged file
    IndexReconstruit index;            // ready to be written
    std::vector<PisteReparee> pistes;  // one per track of the healthy file
    std::vector<std::string> notes;    // tracks left out, data not recognised (French)
    std::size_t piste_video = 0;       // index of the picture track
};

// Learns the layout from `saines` (the healthy file's ftyp and moov, see index_reference) and
// the samples of `reference`, walks `abime` and builds the new index; nothing is written.
// Raises ReparationImpossible (no picture track, no frame found) or AtomesInvalides.
ReconstructionGenerale reconstruire(const std::filesystem::path& abime, const std::filesystem::path& reference,
                                    std::string_view saines);

}  // namespace vireline::ostravel::reparation
