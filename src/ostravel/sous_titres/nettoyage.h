#pragma once
// Subtitles made from several timeline pieces put in order for one track: moved onto the
// timeline, duplicates (one rush on two sound tracks) dropped, overlaps removed.

#include <vector>

#include "ostravel/sous_titres/sous_titre.h"

namespace vireline::ostravel::sous_titres {

inline constexpr double DUREE_VISIBLE_MIN = 0.3;  // seconds left after clipping to a piece
inline constexpr double ECART_DOUBLON = 0.5;      // seconds between two copies of one text
inline constexpr double INTERVALLE = 0.04;        // seconds left between two subtitles

// Subtitles of a rush clipped to the piece [debut_piece_s, fin_piece_s] of it that the
// timeline uses, kept when at least DUREE_VISIBLE_MIN remain, and moved to the timeline where
// that piece starts at `position_s` (seconds from the timeline's first frame).
std::vector<SousTitre> sur_la_timeline(const std::vector<SousTitre>& sous_titres, double debut_piece_s,
                                       double fin_piece_s, double position_s);

// In start order, a subtitle is dropped when one already kept starts less than ECART_DOUBLON
// from it with exactly the same text.
std::vector<SousTitre> dedoublonner(std::vector<SousTitre> sous_titres);

// In start order, every subtitle is lengthened to DUREE_MIN when shorter, but always ends
// INTERVALLE before the next one starts: a short subtitle followed closely by another stays
// short rather than overlap it. One that is then left without a duration is dropped. The
// result never overlaps, and the file writer lengthens nothing afterwards.
std::vector<SousTitre> sans_chevauchement(std::vector<SousTitre> sous_titres);

}  // namespace vireline::ostravel::sous_titres
