#pragma once
// The metrical level of a tempo reading. The autocorrelation of the onsets finds a period the
// music repeats at, but a kick pattern under a stab every three eighths repeats at 3/2 of the
// beat (techno at 125.7 read as 83.8), and hi-hats on every eighth repeat at half of it
// (hip-hop at 92 read as 184). Each related reading (3/2, 2/3, 2, 1/2) is weighed here on
// evidence from the envelopes, with one prior: the beat is what the kick drum plays.

#include <vector>

namespace vireline::ostravel::beat {

// Between two readings related by 3:2, a neighbour replaces the reading when the bass attacks
// fill its grid better by this factor, on both halves of its points (the full band decides
// when the piece has no kick)...
inline constexpr double THREE_TWO_RATIO = 1.25;
// ... and fill it nearly everywhere: a kick on every point (four on the floor under a stab every
// three eighths). A boom-bap kick on 1 and the "and" of 2 fills a 3:2 grid only partly, and
// its beat stays where the autocorrelation put it.
inline constexpr double THREE_TWO_FULL_GRID = 0.5;
// A fast reading whose every other beat is this much stronger on the full band is read at half.
inline constexpr double FULL_BAND_OCTAVE_RATIO = 1.6;
// A slow reading whose half beats are attacked nearly as hard as its beats (weaker by less than
// this factor on both bands) is read at double when the double stays in range and is 140 or more.
inline constexpr double DOUBLING_RATIO = 1.25;

// Attack curve of an envelope: at each frame, the largest value from 5 frames before to 2 after.
std::vector<double> attack_curve(const std::vector<double>& envelope);

// How well a grid of period `period_s` lands on the attacks, in 0..1: the best over phases (and
// over periods within 1 %) of the mean attack on the weaker half of its points (even or odd),
// so that a grid scores only if every other point is attacked too.
double grid_strength(const std::vector<double>& attacks, double frames_per_s, double period_s);

// Mean attack of the stronger half of alternate beats over that of the weaker half (>= 1).
double alternation(const std::vector<double>& beat_times, const std::vector<double>& attacks, double frames_per_s);

struct LevelChoice {
    double bpm = 0.0;
    std::vector<double> beat_times;  // the beats at `bpm` when they are kept
    bool track_again = false;        // the beats must be tracked again at `bpm`
};

// The 3:2 step: the reading, or the one at 3/2 or 2/3 of it (within min..max) that the grid
// evidence clearly prefers.
LevelChoice choose_three_two(double bpm, const std::vector<double>& full_attacks,
                             const std::vector<double>& bass_attacks, double frames_per_s, double min_bpm,
                             double max_bpm);

// The 2:1 step on tracked beats (after the bass band's own octave rule, `corriger_octave`):
// halved when the reading is beyond `max_bpm` (the tracker may drift past the range the
// autocorrelation searched) or when, at OCTAVE_MIN_BPM or more, every other beat is clearly
// weaker on the full band; doubled when the double is in range, at least OCTAVE_MIN_BPM, and
// the half beats are attacked nearly as hard as the beats on both bands.
LevelChoice choose_octave(double bpm, const std::vector<double>& beat_times, const std::vector<double>& full_attacks,
                          const std::vector<double>& bass_attacks, double frames_per_s, double min_bpm, double max_bpm);

}  // namespace vireline::ostravel::beat
