#pragma once
// Synchronisation on the waveforms themselves: their cross-correlation over the whole overlap
// (Pearson per lag, at 2 kHz). Where the loudness envelopes of a steady kick look alike at offsets
// tens of seconds apart, the waveforms still differ by how loud each hit is, and peak at the true
// lag. A sound that truly repeats (a loop played several times) fits as well at each repeat, and
// stays ambiguous.

#include <vector>

namespace vireline::ostravel::multicam {

// Waveforms are compared at this rate: the 8 kHz decoding averaged over blocks of 4.
inline constexpr int WAVEFORM_RATE = 2000;
// The waveform answer is taken over an ambiguous envelope answer when each offset the envelopes
// hesitated between (at least AMBIGUITY_DISTANCE_S from it) reaches less than this share of its
// correlation. Neighbouring beats of a steady kick fit the waveforms almost as well as the truth;
// the offsets the envelopes confuse, tens of seconds apart, do not, unless the sound truly repeats.
inline constexpr double WAVEFORM_DECISIVE_RATIO = 0.8;

// The 8 kHz samples brought to WAVEFORM_RATE.
std::vector<float> waveform_for_sync(const std::vector<float>& samples_8k);

struct WaveformMatch {
    double offset = 0.0;  // seconds, as SyncResult::offset
    double peak = 0.0;    // Pearson coefficient of the waveforms at that offset
    double runner_up_offset = 0.0;
    double runner_up_peak = 0.0;  // the best of the rivals at least AMBIGUITY_DISTANCE_S away
    bool decisive() const { return peak > 0.0 && runner_up_peak < WAVEFORM_DECISIVE_RATIO * peak; }
};

// The Pearson coefficient of reference[m + L] and other[m] at every lag whose overlap is at least
// `min_overlap_s` (or 0.8 of the shorter): the best lag, refined by a parabola, and how well the
// waveforms fit at each of `rival_offsets` (seconds).
WaveformMatch waveform_offset(const std::vector<float>& reference, const std::vector<float>& other,
                              const std::vector<double>& rival_offsets, double rate = WAVEFORM_RATE,
                              double min_overlap_s = 20.0);

}  // namespace vireline::ostravel::multicam
