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

BeatGrid detect_beats(const DecodedAudio& audio, double min_bpm, double max_bpm, std::optional<double> bpm_override) {
    const int rate = audio.rate;
    const double r = frame_rate(rate, HOP_LENGTH);
    // Full band and bass band from the same transforms.
    auto envelopes = onset_envelopes(audio.samples, rate, HOP_LENGTH, FRAME_LENGTH, {std::nullopt, BASS_MAX_HZ});
    const std::vector<double> envelope = std::move(envelopes[0]);
    const std::vector<double> bass = std::move(envelopes[1]);

    // A tempo that is not positive is no tempo: it could give no period to track with.
    const bool given = bpm_override.has_value() && *bpm_override > 0.0;
    double bpm = 0.0;
    double period = 0.0;
    if (given) {
        bpm = *bpm_override;
        period = r * 60.0 / bpm;
    } else {
        const Tempo tempo = estimate_tempo(envelope, rate, HOP_LENGTH, min_bpm, max_bpm);
        bpm = tempo.bpm;
        period = tempo.period_frames;
    }
    std::vector<double> beats = track_beats(envelope, rate, HOP_LENGTH, period);
    bool from_kick_grid = false;

    if (!given && beats.size() >= 16) {
        const std::vector<double> full_attacks = attack_curve(envelope);
        const std::vector<double> bass_attacks = attack_curve(bass);
        bpm = tempo_of_beats(beats).value_or(bpm);
        // Octave first: a reading at double time has every other beat empty, which would make any
        // 3:2 neighbour look better. After a 3:2 change the octave is weighed again.
        settle_octave(bpm, beats, envelope, bass, full_attacks, bass_attacks, rate, min_bpm, max_bpm);
        if (LevelChoice three_two = choose_three_two(bpm, full_attacks, bass_attacks, r, min_bpm, max_bpm);
            three_two.track_again) {
            bpm = three_two.bpm;
            beats = track_beats(envelope, rate, HOP_LENGTH, r * 60.0 / bpm);
            settle_octave(bpm, beats, envelope, bass, full_attacks, bass_attacks, rate, min_bpm, max_bpm);
        }
        KickGrid grid = grille_sur_grosse_caisse(bass, rate, bpm);
        const double tracked = mean_of(force_aux_temps(beats, bass, rate));
        if (!grid.beat_times.empty() && grid.score >= 1.05 * tracked) {
            beats = std::move(grid.beat_times);
            bpm = grid.bpm;
            from_kick_grid = true;
        } else if (auto measured = tempo_of_beats(beats); measured && std::abs(*measured / bpm - 1.0) < 0.03) {
            // The autocorrelation only gives 60 x frame rate / whole lag (128 reads as 129.2,
            // 174 as 172.3): the tracked beats themselves say the tempo more finely. Tracked again
            // at that period, the first beats no longer drift off their kicks to make up the
            // difference (at 174 the first two fell 58 and 32 ms early).
            bpm = *measured;
            beats = track_beats(envelope, rate, HOP_LENGTH, r * 60.0 / bpm);
        }
    }

    BeatGrid result;
    result.bpm = bpm;
    if (from_kick_grid) {
        // The grid is already timed on the attacks; the bar is read on the frames that peak.
        std::vector<double> frame_times = beats;
        for (double& t : frame_times) t -= BASS_ONSET_LAG_S;
        result.downbeat_phase = downbeat_phase(frame_times, bass, rate);
    } else {
        result.downbeat_phase = downbeat_phase(beats, bass, rate);
        // The tracker gives the start of each beat's analysis frame: the attack sounds later.
        for (double& t : beats)
            t = attack_time(envelope, round_half_even(t * r), rate, HOP_LENGTH, FULL_BAND_ONSET_LAG_S);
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
