#pragma once
// Beat detection: a spectral-flux onset envelope, a global tempo from its autocorrelation and
// the dynamic-programming beat tracker of Ellis (2007), corrected on the bass band (octave,
// fixed-tempo grid locked on the kicks, first beat of the bar), plus the cut points of a
// montage.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vireline::ostravel::beat {

inline constexpr int SAMPLE_RATE = 22050;
inline constexpr int HOP_LENGTH = 256;
inline constexpr int FRAME_LENGTH = 1024;
inline constexpr double BASS_MAX_HZ = 150.0;
inline constexpr int BEATS_PER_BAR = 4;
inline constexpr double OCTAVE_MIN_BPM = 140.0;
inline constexpr double OCTAVE_RATIO = 1.4;
inline constexpr double CALM = 0.4;
inline constexpr double TIGHTNESS = 100.0;
// The envelope the beats are tracked on: (full band + this x bass band) / (1 + this).
inline constexpr double TRACKING_BASS_WEIGHT = 3.0;
// The range the metrical level is looked for in, whatever range the caller asks: the reading is
// then folded into the asked range by the nearest whole ratio (120 asked under 100 gives 60).
inline constexpr double WIDE_MIN_BPM = 40.0;
inline constexpr double WIDE_MAX_BPM = 240.0;
// The autocorrelation is read in this range (a periodic envelope correlates as well at two or
// three periods as at one); the octave and 3:2 rules then move the reading over the wide range.
inline constexpr double AUTOCORRELATION_MIN_BPM = 70.0;
inline constexpr double AUTOCORRELATION_MAX_BPM = 180.0;

struct BeatGrid {
    double bpm = 0.0;
    std::vector<double> beat_times;  // seconds, increasing
    int downbeat_phase = 0;          // 0..3: index of the first beat that opens a bar
    std::vector<double> energy;      // one value per beat in 0..1, may be empty
};

struct DecodedAudio {
    std::vector<float> samples;  // in [-1, 1)
    int rate = SAMPLE_RATE;
};

struct Tempo {
    double bpm = 0.0;
    double period_frames = 0.0;
};

struct KickGrid {
    std::vector<double> beat_times;
    double bpm = 0.0;
    double score = 0.0;
};

struct OctaveResult {
    std::vector<double> beat_times;
    double bpm = 0.0;
};

// Mono sound of any file ffmpeg reads. Raises when ffmpeg fails (FFmpegNotFoundError when it
// cannot be found).
DecodedAudio decode_audio(const std::string& path, int sample_rate = SAMPLE_RATE);

// One value per hop in 0..1 (0 first); `max_hz` keeps only the bins below that frequency.
std::vector<double> onset_strength(const std::vector<float>& samples, int rate, int hop = HOP_LENGTH,
                                   int frame = FRAME_LENGTH, std::optional<double> max_hz = std::nullopt);

Tempo estimate_tempo(const std::vector<double>& envelope, int rate, int hop = HOP_LENGTH, double min_bpm = 70.0,
                     double max_bpm = 180.0);

std::vector<double> track_beats(const std::vector<double>& envelope, int rate, int hop, double period_frames,
                                double tightness = TIGHTNESS);

// The attack at each beat: the envelope's largest value from 5 frames before to 2 after.
std::vector<double> force_aux_temps(const std::vector<double>& beat_times, const std::vector<double>& envelope,
                                    int rate, int hop = HOP_LENGTH);

KickGrid grille_sur_grosse_caisse(const std::vector<double>& bass_envelope, int rate, double bpm, int hop = HOP_LENGTH);

OctaveResult corriger_octave(const std::vector<double>& beat_times, const std::vector<double>& bass_envelope, int rate,
                             double bpm, int hop = HOP_LENGTH);

int downbeat_phase(const std::vector<double>& beat_times, const std::vector<double>& bass_envelope, int rate,
                   int hop = HOP_LENGTH, int beats_per_bar = BEATS_PER_BAR);

// Loudness of each beat relative to the loud passages of the piece, in 0..1.
std::vector<double> beat_energy(const std::vector<float>& samples, int rate, const std::vector<double>& beat_times);

// The reading brought into min..max by the nearest ratio (1/2, 2, 1/3, 3, 1/4, 4...); the nearest
// bound when no ratio fits.
double fold_into_range(double bpm, double min_bpm, double max_bpm);

// `bpm_override` of 0 counts as no given tempo. The level is chosen over WIDE_MIN_BPM..WIDE_MAX_BPM
// (and the asked range), then folded into min..max; the beats are tracked at the final tempo,
// measured on the tracked beats over the whole piece.
BeatGrid detect_beats(const std::string& audio_path, double min_bpm = 70.0, double max_bpm = 180.0,
                      std::optional<double> bpm_override = std::nullopt);
// The same on sound already decoded.
BeatGrid detect_beats(const DecodedAudio& audio, double min_bpm = 70.0, double max_bpm = 180.0,
                      std::optional<double> bpm_override = std::nullopt);

std::vector<double> beats_to_cut_points(const std::vector<double>& beat_times, double cut_every_n_beats = 1.0,
                                        double min_slot_duration = 0.15, int downbeat_phase = 0,
                                        const std::vector<double>& energy = {}, double calm = CALM);

// For the diagnostic: runs the whole detection (FFTs included, no ffmpeg) on 12 s of clicks
// at 120 BPM made in memory; raises when it does not find them.
void check_beat_engine();

}  // namespace vireline::ostravel::beat
