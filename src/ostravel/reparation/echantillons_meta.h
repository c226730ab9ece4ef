#pragma once
// Sample boundaries of the tracks beside picture and sound, each learnt from the healthy file's
// own samples:
// - GoPro telemetry (GPMF, "gpmd"): a run of key-length-value entries whose top-level keys are
//   those of the healthy file ("DEVC");
// - Apple timed metadata ("mebx"): one item per sample, its 32-bit size first, then a local key
//   id declared by the track;
// - fixed-size samples (timecode "tmcd", PCM sound, GoPro's "fdsc" after its first samples): the
//   healthy file's sizes, and the bytes every one of its samples starts with, when they share any.
// A track whose samples fit none of these cannot be delimited.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ostravel/fondation/fichier_brut.h"
#include "ostravel/reparation/echantillon.h"
#include "ostravel/reparation/lecteur_fenetre.h"
#include "ostravel/reparation/pistes.h"

namespace vireline::ostravel::reparation {

struct FormatGpmf {
    std::set<std::string> cles;  // top-level keys met in the healthy file
};

struct FormatMebx {
    std::set<std::uint32_t> cles;  // local key ids met
    std::uint32_t taille_min = 8;
    std::uint32_t taille_max = 0;
};

struct FormatFixe {
    std::vector<std::uint32_t> prologue;  // sizes of the first samples, when they differ
    std::uint32_t taille = 0;             // size of every later sample
    std::string signature;                // bytes every sample starts with (may be empty)

    std::uint32_t taille_rang(std::size_t rang) const { return rang < prologue.size() ? prologue[rang] : taille; }
};

// Reads up to `n` of the healthy file's first samples of a track: (position, size) pairs.
std::vector<std::pair<std::uint64_t, std::uint32_t>> premiers_echantillons(const TablesPiste& piste, std::size_t n);

// Each learner answers nothing when the track's samples do not have that form.
std::optional<FormatGpmf> format_gpmf(const TablesPiste& piste, const fondation::FichierBrut& saine);
std::optional<FormatMebx> format_mebx(const TablesPiste& piste, const fondation::FichierBrut& saine);
std::optional<FormatFixe> format_fixe(const TablesPiste& piste, const fondation::FichierBrut& saine);

Echantillon echantillon_gpmf(LecteurFenetre& lecteur, std::uint64_t position, const FormatGpmf& format);
Echantillon echantillon_mebx(LecteurFenetre& lecteur, std::uint64_t position, const FormatMebx& format);
Echantillon echantillon_fixe(LecteurFenetre& lecteur, std::uint64_t position, const FormatFixe& format,
                             std::size_t rang);

}  // namespace vireline::ostravel::reparation
