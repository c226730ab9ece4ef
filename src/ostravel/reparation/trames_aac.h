#pragma once
// Sample boundaries of AAC sound stored as raw frames (MP4 / MOV): no frame carries its length,
// so each is validated by decoding it with libavcodec. A frame is accepted only when the decoder
// accepts it; its length is the shortest run of bytes the decoder accepts (a shorter one leaves
// the decoder without the frame's last elements).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ostravel/reparation/echantillon.h"
#include "ostravel/reparation/lecteur_fenetre.h"

namespace vireline::ostravel::reparation {

// The AudioSpecificConfig of an "mp4a" sample description (inside its esds), or nothing.
std::optional<std::string> config_aac(std::string_view description);

class DecodeurAac {
public:
    // `config`: the AudioSpecificConfig; `duree_trame`: samples per frame the healthy file
    // shows (0: not checked). Raises ReparationImpossible when libavcodec cannot decode it.
    DecodeurAac(const std::string& config, std::uint32_t duree_trame);
    ~DecodeurAac();
    DecodeurAac(const DecodeurAac&) = delete;
    DecodeurAac& operator=(const DecodeurAac&) = delete;

    // The frame starting at `position`.
    Echantillon trame(LecteurFenetre& lecteur, std::uint64_t position);
    // Whether a frame starts at `position` (one decode; its length is not sought).
    bool commence(LecteurFenetre& lecteur, std::uint64_t position);
    // Largest raw frame: 6,144 bits per channel.
    std::size_t trame_max() const { return trame_max_; }

private:
    bool accepte(std::string_view octets);
    struct Etat;
    std::unique_ptr<Etat> etat_;
    std::uint32_t duree_trame_ = 0;
    std::size_t trame_max_ = 768;
};

}  // namespace vireline::ostravel::reparation
