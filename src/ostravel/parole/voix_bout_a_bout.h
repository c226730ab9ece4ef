#pragma once
// The voiced stretches of a sound put end to end, as whisper.cpp lays them out when it filters
// voice itself: each stretch followed by a little of what comes after it (all but the last),
// then 0.1 s of silence. The recogniser then runs once over the whole and seeks through its
// 30 s windows with no window spent on silence; times it gives are taken back to the sound's
// own through the table of matching points.

#include <span>
#include <vector>

#include "ostravel/parole/moteur.h"

namespace vireline::ostravel::parole {

// A time in the joined sound and the time of the original it stands for.
struct PointTemps {
    double joint_s = 0.0;
    double original_s = 0.0;
};

struct VoixBoutABout {
    std::vector<float> son;
    std::vector<PointTemps> table;  // in increasing joined time
};

inline constexpr double SILENCE_ENTRE_PLAGES_S = 0.1;

// `plages` in increasing order, within the sound (clamped to it); `recouvrement_s` is how much
// of what follows a stretch goes with it (whisper.cpp's samples_overlap).
VoixBoutABout voix_bout_a_bout(std::span<const float> son_16k, const std::vector<PlageVoix>& plages,
                               double recouvrement_s);

// Linear between the points; before the first and after the last, the end point's time; an
// empty table leaves the time as it is.
double temps_original(const std::vector<PointTemps>& table, double joint_s);

}  // namespace vireline::ostravel::parole
