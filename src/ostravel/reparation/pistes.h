#pragma once
// What the healthy file of the same camera says about each of its tracks: the few fields the
// pro-camera repair copies (`Piste`), and the complete sample tables that the general repair
// learns the camera's layout from (`TablesPiste`).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostravel/reparation/atomes.h"

namespace vireline::ostravel::reparation {

// One track of a healthy file.
struct Piste {
    std::string sorte;                     // media handler subtype: "vide", "soun", "tmcd", "meta", ...
    std::string codec;                     // data format of the first sample description: "avc1", ...
    std::uint32_t par_morceau = 1;         // samples per chunk of the first stsc entry
    std::uint32_t taille_echantillon = 0;  // common sample size, 0 when sizes vary
    std::uint32_t echelle = 1;             // media time scale
    std::uint32_t duree_echantillon = 1;   // duration of the first stts entry
};

Piste piste(std::string_view data, std::uint64_t offset, std::uint64_t taille, std::uint64_t entete);
// One Piste per trak of the top-level moov, in file order. Raises AtomesInvalides without moov.
std::vector<Piste> pistes(std::string_view saines);
// Frames per second of the first "avc1" track, 25.0 without one.
double cadence(std::string_view saines);
// Sample sizes of the first "avc1" track's stsz, or empty.
std::vector<std::uint32_t> tailles_images(std::string_view data);

// More samples than any track of a camera file holds (over a week of 25 fps video): a table
// claiming more is forged, and would not fit in memory.
inline constexpr std::size_t ECHANTILLONS_MAX = 16'777'216;

// Every sample of one track of the healthy file, as its index lays them out.
struct TablesPiste {
    Piste piste;
    std::string description;                        // the first sample description entry, whole (size field first)
    std::vector<std::uint64_t> positions_morceaux;  // file position of each chunk
    std::vector<std::uint32_t> echantillons_par_morceau;  // samples in each chunk
    std::vector<std::uint32_t> tailles;                   // of each sample
    std::vector<std::uint32_t> durees;                    // of each sample, in the track's time scale
    bool table_cles = false;                              // whether the track lists its key frames (stss)
};

// The tables of every trak of the top-level moov, in file order. Raises AtomesInvalides when a
// table claims more entries than it holds or more than ECHANTILLONS_MAX samples.
std::vector<TablesPiste> tables_pistes(std::string_view saines);

}  // namespace vireline::ostravel::reparation
