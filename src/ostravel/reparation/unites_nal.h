#pragma once
// Sample boundaries of H.264 and HEVC video stored as length-prefixed NAL units (MP4 / MOV), with
// or without access unit delimiters: a sample is one access unit, and a new one starts at a
// delimiter, parameter set or SEI after a picture's slices, or at the first slice of the next
// picture (H.264 first_mb_in_slice 0, HEVC first_slice_segment_in_pic_flag). What the units may
// look like is learnt from the healthy file: its sample description (length size, parameter
// sets) and its first samples (unit types, slices per picture).

#include <cstdint>
#include <set>
#include <string_view>

#include "ostravel/fondation/fichier_brut.h"
#include "ostravel/reparation/echantillon.h"
#include "ostravel/reparation/lecteur_fenetre.h"
#include "ostravel/reparation/pistes.h"

namespace vireline::ostravel::reparation {

struct FormatNal {
    bool hevc = false;
    int octets_longueur = 4;       // 1, 2 or 4
    std::set<int> types_vus;       // unit types met in the healthy file's samples; empty: any valid type
    std::set<int> pps_connus;      // H.264 picture parameter set ids of the sample description; empty: any
    int tranches_max = 0;          // most slices in one picture of the healthy file; 0: no limit
    std::uint64_t octets_max = 0;  // longest plausible unit (from the healthy file's pictures); 0: no limit
};

// Whether the codec of a sample description is H.264 ("avc1", "avc3") or HEVC ("hvc1", "hev1").
bool codec_nal(std::string_view codec);

// The format from the sample description alone (length size, parameter set ids).
FormatNal format_nal(const TablesPiste& piste);

// The format completed by the units of the healthy file's first samples, read from `saine`.
FormatNal format_nal_appris(const TablesPiste& piste, const fondation::FichierBrut& saine);

// The access unit starting at `position` (data ends at the reader's end).
Echantillon unite_acces(LecteurFenetre& lecteur, std::uint64_t position, const FormatNal& format);

}  // namespace vireline::ostravel::reparation
