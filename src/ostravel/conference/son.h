#pragma once
// The sound of a shot's first 30 seconds in four numbers. During a talk a voice with its
// pauses makes the level swing widely at a syllable rate; during a break a hubbub is flat.

#include <optional>
#include <string>
#include <vector>

#include "ostravel/conference/mesure.h"

namespace vireline::ostravel::conference {

inline constexpr int TAUX_SON = 16000;
inline constexpr int ECHANTILLONS_TRAME = 400;  // 25 ms

// The measure of mono samples at TAUX_SON; nothing under one second.
std::optional<MesureSon> mesure_son(const std::vector<float>& echantillons);

// The ffmpeg arguments (without the program) giving the first 30 s of the first audio stream
// as 32-bit reals at TAUX_SON.
std::vector<std::string> arguments_son(const std::string& chemin);

// The measure of the clip's sound; nothing when it has none or it cannot be read.
std::optional<MesureSon> son_du_plan(const std::string& chemin);

}  // namespace vireline::ostravel::conference
