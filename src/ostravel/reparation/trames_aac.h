#pragma once
// Sample boundaries of AAC sound stored as raw frames (MP4 / MOV): no frame carries its length,
// so each is validated by decoding it with libavcodec. A frame is accepted only when the decoder
// accepts it; its length is what the decoder consumed of it.
//
// The frames of a chunk are decoded as one continuous run: the decoder is given the bytes from
// the chunk's first frame on and hands back one frame after another, each telling how many of
// the given bytes were still left before it (the difference between two frames is the first
// one's length). That costs one decode per frame. Where it cannot tell (the last frame of a
// run, or a libavcodec that reports nothing), the length is the shortest run of bytes the
// decoder accepts: the first place after it where another track's sample starts, checked by two
// decodes (the frame is accepted up to there, not one byte shorter), or else found by halving
// (about a dozen decodes). The continuous reading is used
// only once it has given the healthy file's own frame sizes back exactly (`etalonner`).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

    // Turns the continuous reading on when it finds the sizes of `trames` (position, size of
    // consecutive frames of the healthy file read by `lecteur`) exactly; returns whether it did.
    bool etalonner(LecteurFenetre& lecteur, const std::vector<std::pair<std::uint64_t, std::uint32_t>>& trames);
    bool lecture_continue() const { return continue_; }
    // Bytes given to the decoder for a run: about a chunk of the healthy file (set before use).
    void borner_suite(std::size_t octets);

    // The frame starting at `position`. `suivant`, when given, tells where another track's sample
    // may start: the last frame of a run is then measured from there (two decodes) rather than
    // by halving.
    Echantillon trame(LecteurFenetre& lecteur, std::uint64_t position, const DebutSuivant* suivant = nullptr);
    // Whether a frame starts at `position` (one decode; its length is not sought).
    bool commence(LecteurFenetre& lecteur, std::uint64_t position);
    // Largest raw frame: 6,144 bits per channel.
    std::size_t trame_max() const { return trame_max_; }
    // Decodes made so far (for measurements).
    std::uint64_t decodages() const { return decodages_; }

private:
    bool accepte(std::string_view octets);
    Echantillon par_dichotomie(LecteurFenetre& lecteur, std::uint64_t position);
    // The length that ends the frame at `position` where `suivant` sees another track start.
    std::optional<std::size_t> par_suivant(LecteurFenetre& lecteur, std::uint64_t position,
                                           const DebutSuivant& suivant);
    // The run of decoded frames: starts it at `position`; false when no frame starts there.
    bool ouvrir_suite(LecteurFenetre& lecteur, std::uint64_t position);
    // Decodes the run's next frame; false at its end.
    bool trame_suivante();
    // Rank in the run of the frame starting at `position`, or nothing.
    std::optional<std::size_t> rang_dans_suite(std::uint64_t position) const;

    struct Etat;
    std::unique_ptr<Etat> etat_;
    std::uint32_t duree_trame_ = 0;
    std::size_t trame_max_ = 768;
    std::size_t octets_suite_ = 0;
    bool continue_ = false;
    std::uint64_t decodages_ = 0;
    std::uint64_t tailles_par_suite_ = 0;  // lengths read from a run rather than sought
    std::string tout_;                     // the bytes the halving works on
};

}  // namespace vireline::ostravel::reparation
