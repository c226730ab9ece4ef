#pragma once
// Frame arithmetic shared by every Resolve feature. Two frame spaces: timeline frames, in the
// timeline's rate and absolute (a new timeline starts at 01:00:00:00), and source frames, in
// the clip's own rate ("FPS") from the file's first frame, 0, whatever its start timecode.
// Where an item sits in its file: temps_source.h.

#include <cstdint>

#include "ostravel/resolve/api.h"

namespace vireline::ostravel::resolve {

// The time module's rounding (fondation/temps.h): nearest whole frame, halves to even.
std::int64_t seconds_to_frames(double seconds, double rate);
// frames ÷ rate, unrounded.
double frames_to_seconds(double frames, double rate);
// The clip's own rate ("FPS" above 0), or `fallback` when missing, empty or not a number.
double source_fps(const MediaPoolItem& item, double fallback);

// A rate in general notation, at most six significant digits, no trailing zeros:
// 25 -> "25", 29.97 -> "29.97", 23.976 -> "23.976".
std::string texte_cadence(double rate);

// A rate as Resolve stores it in its archives (<MediaFrameRate>, <FrameRate>): the NTSC rates
// exact, 29.97 → 30000/1001 and 23.976 → 24000/1001, whole rates as they are.
double cadence_exacte(double rate);

}  // namespace vireline::ostravel::resolve
