/*
 * Decides whether a tempo reading should move to a related one: half, double, 3/2 or 2/3 of it.
 * The 3:2 step needs no beats and scores whole grids against the attack curves, while the 2:1
 * steps compare the even-numbered beats with the odd-numbered ones. When corriger_octave halves,
 * it keeps every other beat it was given. When either choose function changes the tempo, it
 * returns no beats and sets track_again, because the old positions do not fit the new period. Too
 * little evidence leaves the reading as it came.
 */
#include "ostravel/beat/detect.h"

#include <algorithm>
#include <cmath>

#include "ostravel/beat/beat_math.h"
#include "ostravel/beat/metrical_level.h"

namespace vireline::ostravel::beat {

OctaveResult corriger_octave(const std::vector<double>& beat_times, const std::vector<double>& bass_envelope, int rate,
                             double bpm, int hop) {
    // Slow readings are left alone, and under 16 beats the two means would rest on fewer than
    // eight attacks each.
    if (bpm < OCTAVE_MIN_BPM || beat_times.size() < 16 || bass_envelope.empty()) return {beat_times, bpm};
    const std::vector<double> attacks = force_aux_temps(beat_times, bass_envelope, rate, hop);
    double even_sum = 0.0, odd_sum = 0.0;
    std::size_t even_count = 0, odd_count = 0;
    for (std::size_t i = 0; i < attacks.size(); ++i) {
        if (i % 2 == 0) {
            even_sum += attacks[i];
            ++even_count;
        } else {
            odd_sum += attacks[i];
            ++odd_count;
        }
    }
    const double even_mean = even_sum / static_cast<double>(even_count);
    const double odd_mean = odd_sum / static_cast<double>(odd_count);
    const double larger = std::max(even_mean, odd_mean);
    // The floor keeps a silent weaker half from making the threshold zero.
    const double smaller = std::max(std::min(even_mean, odd_mean), 1e-9);
    if (larger < OCTAVE_RATIO * smaller) return {beat_times, bpm};

    // The stronger half is taken as the real beats, and a tie goes to the even ones. With 16 beats
    // and louder odd ones, beats 1, 3, ... 15 stay, and 150 BPM becomes 75.
    const std::size_t first = even_mean >= odd_mean ? 0 : 1;
    std::vector<double> kept;
    for (std::size_t i = first; i < beat_times.size(); i += 2) kept.push_back(beat_times[i]);
    return {std::move(kept), bpm / 2.0};
}

std::vector<double> attack_curve(const std::vector<double>& envelope) {
    std::vector<double> attacks(envelope.size());
    for (std::size_t j = 0; j < envelope.size(); ++j) attacks[j] = attack_around(envelope, static_cast<long>(j));
    return attacks;
}

// Exhaustive search over 21 periods and, for each, origins 4 ms apart across one period: at 0.5 s
// that is 125 origins. Taking the weaker half's mean punishes a grid twice too fast, since its
// in-between points find little attack.
double grid_strength(const std::vector<double>& attacks, double frames_per_s, double period_s) {
    const long n = static_cast<long>(attacks.size());
    if (n == 0 || period_s <= 0.0) return 0.0;
    const double duration_s = static_cast<double>(n) / frames_per_s;
    constexpr double ORIGIN_STEP_S = 0.004;
    constexpr int PERIOD_STEPS = 10;  // each side: 0.1 % apart
    double best = 0.0;
    for (int step = -PERIOD_STEPS; step <= PERIOD_STEPS; ++step) {
        const double period = period_s * (1.0 + 0.001 * step);
        const long points = static_cast<long>(duration_s / period);
        // One point for each parity is the least that can be compared.
        if (points < 2) continue;
        const long origins = static_cast<long>(std::ceil(period / ORIGIN_STEP_S));
        for (long io = 0; io < origins; ++io) {
            const double origin = ORIGIN_STEP_S * static_cast<double>(io);
            double sums[2] = {0.0, 0.0};
            double inside[2] = {0.0, 0.0};
            for (long k = 0; k < points; ++k) {
                const long f = round_half_even((origin + period * static_cast<double>(k)) * frames_per_s);
                // The origin stays below one period, so points remain within the duration, but
                // rounding can still land on frame n.
                if (f >= 0 && f < n) {
                    sums[k % 2] += attacks[f];
                    inside[k % 2] += 1.0;
                }
            }
            if (inside[0] > 0.0 && inside[1] > 0.0) {
                best = std::max(best, std::min(sums[0] / inside[0], sums[1] / inside[1]));
            }
        }
    }
    return best;
}

// Four beats guarantee a non-zero count in both halves; with less to go on, 1.0 stands for no
// alternation.
double alternation(const std::vector<double>& beat_times, const std::vector<double>& attacks, double frames_per_s) {
    if (beat_times.size() < 4 || attacks.empty()) return 1.0;
    double sums[2] = {0.0, 0.0};
    double counts[2] = {0.0, 0.0};
    const long n = static_cast<long>(attacks.size());
    for (std::size_t i = 0; i < beat_times.size(); ++i) {
        // A beat tracked slightly outside the curve takes the edge frame's attack instead of being
        // dropped, so the parity of later beats is unaffected.
        const long f = std::clamp(round_half_even(beat_times[i] * frames_per_s), 0L, n - 1);
        sums[i % 2] += attacks[f];
        counts[i % 2] += 1.0;
    }
    const double a = sums[0] / counts[0];
    const double b = sums[1] / counts[1];
    // A single silent half gives a huge ratio. Two silent halves give 0, which the doubling test
    // in choose_octave accepts as even, leaving the decision to the other band.
    return std::max(a, b) / std::max(std::min(a, b), 1e-9);
}

namespace {

// Below this the bass band carries no kick to speak of, and the full band decides.
constexpr double BASS_PRESENT = 0.15;

}  // namespace

// For a reading of 83.8 the candidates are 125.7 and about 55.9, each skipped when outside the
// allowed range.
LevelChoice choose_three_two(double bpm, const std::vector<double>& full_attacks,
                             const std::vector<double>& bass_attacks, double frames_per_s, double min_bpm,
                             double max_bpm) {
    LevelChoice choice{bpm, {}, false};
    if (bpm <= 0.0) return choice;
    const double bass_here = grid_strength(bass_attacks, frames_per_s, 60.0 / bpm);
    double best = -1.0;
    for (double factor : {1.5, 2.0 / 3.0}) {
        const double other = bpm * factor;
        if (other < min_bpm || other > max_bpm) continue;
        const double bass_there = grid_strength(bass_attacks, frames_per_s, 60.0 / other);
        // The band is chosen once per pair, so both readings are always scored on the same curve.
        const bool on_bass = std::max(bass_here, bass_there) >= BASS_PRESENT;
        const double here = on_bass ? bass_here : grid_strength(full_attacks, frames_per_s, 60.0 / bpm);
        const double there = on_bass ? bass_there : grid_strength(full_attacks, frames_per_s, 60.0 / other);
        // Both thresholds must hold: with 0.6 here the rival needs 0.75, while with 0.2 here it
        // still needs 0.5, not 0.25. If both rivals qualify, the higher score wins.
        if (there >= THREE_TWO_RATIO * here && there >= THREE_TWO_FULL_GRID && there > best) {
            best = there;
            choice = {other, {}, true};
        }
    }
    return choice;
}

LevelChoice choose_octave(double bpm, const std::vector<double>& beat_times, const std::vector<double>& full_attacks,
                          const std::vector<double>& bass_attacks, double frames_per_s, double min_bpm,
                          double max_bpm) {
    LevelChoice choice{bpm, beat_times, false};
    if (beat_times.size() < 16) return choice;
    const bool half_in_range = bpm / 2.0 >= min_bpm;
    // The 2 % margin spares a reading that drifted just over the limit: with a maximum of 180,
    // halving is forced only above 183.6. Even then the half must not fall under min_bpm.
    const bool beyond_range = bpm > max_bpm * 1.02;
    if (half_in_range &&
        (beyond_range ||
         (bpm >= OCTAVE_MIN_BPM && alternation(beat_times, full_attacks, frames_per_s) >= FULL_BAND_OCTAVE_RATIO))) {
        return {bpm / 2.0, {}, true};
    }
    if (2.0 * bpm > max_bpm || 2.0 * bpm < OCTAVE_MIN_BPM) return choice;
    std::vector<double> doubled;
    // Beats take the even places and midpoints the odd ones, so alternation compares exactly these
    // two groups. The last beat has no midpoint after it and is left out, which keeps the groups
    // equal: 16 beats give 15 of each.
    for (std::size_t i = 0; i + 1 < beat_times.size(); ++i) {
        doubled.push_back(beat_times[i]);
        doubled.push_back(0.5 * (beat_times[i] + beat_times[i + 1]));
    }
    if (alternation(doubled, full_attacks, frames_per_s) < DOUBLING_RATIO &&
        alternation(doubled, bass_attacks, frames_per_s) < DOUBLING_RATIO) {
        return {2.0 * bpm, {}, true};
    }
    return choice;
}

}  // namespace vireline::ostravel::beat
