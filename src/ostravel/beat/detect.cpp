#include "ostravel/beat/detect.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "ostravel/beat/beat_math.h"
#include "ostravel/beat/metrical_level.h"
#include "ostravel/beat/onset_envelope.h"

namespace vireline::ostravel::beat {

std::vector<double> beat_energy(const std::vector<float>& samples, int rate, const std::vector<double>& beat_times) {
    if (beat_times.empty()) return {};
    const auto total = static_cast<long>(samples.size());
    auto sample_at = [&](double t) { return std::clamp(static_cast<long>(t * rate), 0L, total); };
    std::vector<double> values(beat_times.size(), 0.0);
    for (std::size_t k = 0; k < beat_times.size(); ++k) {
        const long start = sample_at(beat_times[k]);
        const long end = k + 1 < beat_times.size() ? sample_at(beat_times[k + 1]) : total;
        if (end <= start) continue;
        double sum = 0.0;
        for (long i = start; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        values[k] = std::sqrt(sum / static_cast<double>(end - start));
    }
    const double reference = percentile(values, 95.0);
    for (double& v : values) {
        v = reference > 0.0 ? std::nearbyint(std::clamp(v / reference, 0.0, 1.0) * 1000.0) / 1000.0 : 0.0;
    }
    return values;
}

namespace {

// The bass band's octave rule, then the full band's and the range's (`choose_octave`).
void settle_octave(double& bpm, std::vector<double>& beats, const std::vector<double>& envelope,
                   const std::vector<double>& bass, const std::vector<double>& full_attacks,
                   const std::vector<double>& bass_attacks, int rate, double min_bpm, double max_bpm) {
    OctaveResult corrected = corriger_octave(beats, bass, rate, bpm);
    if (corrected.bpm != bpm) {
        bpm = corrected.bpm;
        beats = std::move(corrected.beat_times);
        return;
    }
    const double r = frame_rate(rate, HOP_LENGTH);
    LevelChoice octave = choose_octave(bpm, beats, full_attacks, bass_attacks, r, min_bpm, max_bpm);
    if (octave.bpm == bpm) return;
    bpm = octave.bpm;
    beats = octave.track_again ? track_beats(envelope, rate, HOP_LENGTH, r * 60.0 / bpm) : std::move(octave.beat_times);
}

}  // namespace

BeatGrid detect_beats(const std::string& audio_path, double min_bpm, double max_bpm,
                      std::optional<double> bpm_override) {
    return detect_beats(decode_audio(audio_path, SAMPLE_RATE), min_bpm, max_bpm, bpm_override);
}

double fold_into_range(double bpm, double min_bpm, double max_bpm) {
    if (bpm <= 0.0 || (bpm >= min_bpm && bpm <= max_bpm)) return bpm;
    for (double ratio : {2.0, 3.0, 4.0, 6.0, 8.0}) {
        for (double candidate : {bpm / ratio, bpm * ratio}) {
            if (candidate >= min_bpm && candidate <= max_bpm) return candidate;
        }
    }
    return std::clamp(bpm, min_bpm, max_bpm);
}

namespace {

// Tracked again at the tempo their own slope gives over the whole piece, until it settles: a
// tempo read 0.1 % off is 80 ms off after a minute of a fixed grid, while tracked beats follow
// the music and their slope says the tempo to a hundredth of a BPM.
void refine_on_tracked_beats(double& bpm, std::vector<double>& beats, const std::vector<double>& tracking, int rate) {
    const double r = frame_rate(rate, HOP_LENGTH);
    for (int pass = 0; pass < 3; ++pass) {
        const std::optional<double> measured = tempo_of_beats(beats);
        if (!measured || std::abs(*measured / bpm - 1.0) >= 0.03) return;
        const bool settled = std::abs(*measured - bpm) < 0.005;
        bpm = *measured;
        if (settled) return;
        beats = track_beats(tracking, rate, HOP_LENGTH, r * 60.0 / bpm);
    }
}

}  // namespace

BeatGrid detect_beats(const DecodedAudio& audio, double min_bpm, double max_bpm, std::optional<double> bpm_override) {
    const int rate = audio.rate;
    const double r = frame_rate(rate, HOP_LENGTH);
    // Full band and bass band from the same transforms.
    auto envelopes = onset_envelopes(audio.samples, rate, HOP_LENGTH, FRAME_LENGTH, {std::nullopt, BASS_MAX_HZ});
    const std::vector<double> envelope = std::move(envelopes[0]);
    const std::vector<double> bass = std::move(envelopes[1]);
    // The beats are tracked on the kick above all: on the full band alone, a guitar playing
    // eighths pulled the tracker onto the off-beats for whole sections of a song.
    std::vector<double> tracking(envelope.size());
    for (std::size_t i = 0; i < envelope.size(); ++i)
        tracking[i] = (envelope[i] + TRACKING_BASS_WEIGHT * bass[i]) / (1.0 + TRACKING_BASS_WEIGHT);

    // A tempo that is not positive is no tempo: it could give no period to track with.
    const bool given = bpm_override.has_value() && *bpm_override > 0.0;
    double bpm = 0.0;
    std::vector<double> beats;
    if (given) {
        bpm = *bpm_override;
        beats = track_beats(tracking, rate, HOP_LENGTH, r * 60.0 / bpm);
    } else {
        // The level is weighed over the wide range, whatever the caller asks: the asked range
        // only folds the reading at the end.
        const double search_min = std::min(min_bpm, WIDE_MIN_BPM);
        const double search_max = std::max(max_bpm, WIDE_MAX_BPM);
        // The 2:1 rules keep to the autocorrelation's top: doubled up to 240, a song charted at
        // 95 whose eighths are played as hard as its beats read 190.
        const double octave_max = AUTOCORRELATION_MAX_BPM;
        const Tempo tempo =
            estimate_tempo(envelope, rate, HOP_LENGTH, AUTOCORRELATION_MIN_BPM, AUTOCORRELATION_MAX_BPM);
        bpm = tempo.bpm;
        beats = track_beats(tracking, rate, HOP_LENGTH, tempo.period_frames);
        if (beats.size() >= 16) {
            const std::vector<double> full_attacks = attack_curve(envelope);
            const std::vector<double> bass_attacks = attack_curve(bass);
            bpm = tempo_of_beats(beats).value_or(bpm);
            // Octave first: a reading at double time has every other beat empty, which would make
            // any 3:2 neighbour look better. After a 3:2 change the octave is weighed again.
            settle_octave(bpm, beats, tracking, bass, full_attacks, bass_attacks, rate, search_min, octave_max);
            if (LevelChoice three_two = choose_three_two(bpm, full_attacks, bass_attacks, r, search_min, search_max);
                three_two.track_again) {
                bpm = three_two.bpm;
                beats = track_beats(tracking, rate, HOP_LENGTH, r * 60.0 / bpm);
                settle_octave(bpm, beats, tracking, bass, full_attacks, bass_attacks, rate, search_min, octave_max);
            }
            // A grid locked on the kicks gives a finer period to track at than the whole lags of
            // the autocorrelation; it is never handed out itself, as a fixed grid 0.1 % off drifts
            // off the music within a minute.
            const KickGrid grid = grille_sur_grosse_caisse(bass, rate, bpm);
            if (!grid.beat_times.empty() && grid.score >= 1.05 * mean_of(force_aux_temps(beats, bass, rate)) &&
                std::abs(grid.bpm / bpm - 1.0) < 0.03) {
                bpm = grid.bpm;
                beats = track_beats(tracking, rate, HOP_LENGTH, r * 60.0 / bpm);
            }
        }
        if (const double folded = fold_into_range(bpm, min_bpm, max_bpm); folded != bpm) {
            bpm = folded;
            beats = track_beats(tracking, rate, HOP_LENGTH, r * 60.0 / bpm);
        }
        if (beats.size() >= 16) refine_on_tracked_beats(bpm, beats, tracking, rate);
    }

    BeatGrid result;
    result.bpm = bpm;
    result.downbeat_phase = downbeat_phase(beats, bass, rate);
    // The tracker gives the start of each beat's analysis frame: the attack sounds later. It is
    // timed on the full band's peak next to that frame (the bass band it was tracked on peaks
    // a frame or two later on some attacks).
    const long last_frame = static_cast<long>(envelope.size()) - 1;
    for (double& t : beats) {
        const long frame = round_half_even(t * r);
        long peak = std::clamp(frame, 0L, std::max(last_frame, 0L));
        for (long f = std::max(0L, frame - 2); f <= std::min(last_frame, frame + 2); ++f)
            if (envelope[f] > envelope[peak]) peak = f;
        t = attack_time(envelope, peak, rate, HOP_LENGTH, FULL_BAND_ONSET_LAG_S);
    }
    result.energy = beat_energy(audio.samples, rate, beats);
    result.beat_times = std::move(beats);
    return result;
}

void check_beat_engine() {
    DecodedAudio clicks;
    clicks.samples.assign(12 * SAMPLE_RATE, 0.0f);
    for (std::size_t start = 0; start < clicks.samples.size(); start += SAMPLE_RATE / 2) {
        for (std::size_t i = 0; i < 200 && start + i < clicks.samples.size(); ++i) {
            clicks.samples[start + i] =
                static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / SAMPLE_RATE));
        }
    }
    const BeatGrid grid = detect_beats(clicks);
    if (std::abs(grid.bpm - 120.0) > 2.0 || grid.beat_times.size() < 20) {
        throw std::runtime_error("La détection du tempo lit " + std::to_string(grid.bpm) +
                                 " BPM sur une piste de clics à 120 BPM.");
    }
}

}  // namespace vireline::ostravel::beat
