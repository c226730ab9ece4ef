#pragma once
// The pro-camera repair's frame search: frames found by the H.264 access unit delimiter that
// opens each of them, the sound blocks measured from the healthy file's packet layout.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "ostravel/reparation/mp4atomes.h"

namespace vireline::ostravel::reparation {

// 4-byte length 2, then the NAL header of an access unit delimiter (type 9).
inline constexpr std::string_view MARQUEUR_IMAGE{"\x00\x00\x00\x02\x09", 5};
// Bytes from a marker's first byte that must be at hand to judge it.
inline constexpr std::size_t LOOKAHEAD = 11;
// More frames than any camera file holds (over a week at 25 fps): a file claiming more is forged,
// and its frame table would not fit in memory.
inline constexpr std::size_t IMAGES_MAX = ECHANTILLONS_MAX;

// NAL types accepted right after a delimiter: slice, IDR slice, SEI, SPS, PPS.
bool type_nal_accepte(int type);

// How the camera lays out one packet: a timecode block, N frames, one sound block per sound track.
struct Disposition {
    std::uint32_t images_par_paquet = 1;
    std::uint32_t pistes_son = 0;
    std::uint64_t octets_son_par_paquet = 0;
    std::uint64_t octets_repere = 0;
};

// Layout read from the healthy file's tracks. ReparationImpossible without an H.264 track, or
// when its sound has no common sample size (that camera needs the general repair).
Disposition disposition(std::string_view saines);
// Delimiter test for a marker at `i` of `tampon` (LOOKAHEAD bytes must be there).
bool vraie_image(std::string_view tampon, std::size_t i);
// (position, size) of every frame of the damaged file. ReparationImpossible when none is found.
std::vector<Morceau> images(const std::filesystem::path& abime, const Disposition& d);
// One sequence of (position, byte count) per sound track, packet after packet.
std::vector<std::vector<Morceau>> blocs_son(const std::vector<Morceau>& images, const Disposition& d,
                                            std::uint64_t taille_fichier);

}  // namespace vireline::ostravel::reparation
