#pragma once
// Synchronisation of camera recordings against one reference by sound: energy envelopes in
// decibels every 10 ms, correlated over every lag, the peak refined between envelope steps; an
// answer the envelopes leave ambiguous is settled on the waveforms when they have one clear fit.

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vireline::ostravel::multicam {

struct SyncResult {
    double offset = 0.0;   // seconds: where the file's first sample falls on the reference's time line
    double score = 0.0;    // confidence, 0..1
    double overlap = 0.0;  // seconds both recordings share at that offset
    // The best other offset, at least AMBIGUITY_DISTANCE_S away, and its score (-1: none).
    // A sound whose envelope repeats (a steady kick under a slow, regular level change) fits
    // several offsets almost equally: then the answer is ambiguous rather than sure.
    double runner_up_offset = 0.0;
    double runner_up_score = -1.0;
    bool ambiguous() const;
};

inline constexpr double AMBIGUITY_DISTANCE_S = 1.0;
// A runner-up scoring at least this share of the best makes the answer ambiguous.
inline constexpr double AMBIGUITY_RATIO = 0.97;

inline constexpr int SAMPLE_RATE = 8000;
inline constexpr int HOP = 80;  // samples per envelope value (10 ms)
inline constexpr int ENVELOPE_RATE = SAMPLE_RATE / HOP;
inline constexpr int DETREND_WINDOW = 50;  // envelope values (0.5 s)
inline constexpr double MIN_OVERLAP_S = 20.0;

// The least overlap a lag needs, in values: `min_overlap_s`, or 0.8 of the shorter series when
// that is shorter (at least 2).
long min_overlap_values(long reference_size, long other_size, double min_overlap_s, double rate);

// Decibels per block, centred and scaled to unit length.
std::vector<double> envelope(const std::vector<float>& samples, int block = HOP);

// The envelope minus its centred moving average over DETREND_WINDOW values: the hits alone.
std::vector<double> detrend(const std::vector<double>& envelope);

// Pearson coefficient of reference[m + L] and other[m] over their overlap, for every lag L from
// -(other - 1) to reference - 1 (first value: most negative lag); -1 where the overlap is
// shorter than `min_overlap` values or the coefficient is not a number.
std::vector<double> lag_correlations(const std::vector<double>& reference, const std::vector<double>& other,
                                     long min_overlap);

SyncResult best_offset(const std::vector<double>& reference_envelope, const std::vector<double>& other_envelope,
                       double envelope_rate = ENVELOPE_RATE, double min_overlap_s = MIN_OVERLAP_S);

// An ambiguous envelope answer settled on the waveforms (at WAVEFORM_RATE) when their
// cross-correlation clearly prefers one offset to those the envelopes hesitated between
// (`waveform_sync.h`); any other answer unchanged. The rival the waveforms like best becomes the
// runner-up, scored by how much less they agree there.
SyncResult settle_on_waveforms(SyncResult result, const std::vector<float>& reference_waveform,
                               const std::vector<float>& other_waveform, double min_overlap_s = MIN_OVERLAP_S);

// Path -> result, the reference included (offset 0, score 1, its own length). Raises when the
// reference or a file has no usable sound.
std::map<std::string, SyncResult> sync_to_reference(const std::string& reference_path,
                                                    const std::vector<std::string>& other_paths,
                                                    const std::function<void(const std::string&)>& progress = {});

// The reference's sound could not be used (its decoder's or the "Pas d'audio exploitable"
// message): raised before any other file is used.
class ReferenceUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The same for a folder of cameras, where one file without sound must not stop the others:
// the reference's failure raises ReferenceUnreadable, every other file's failure is kept with
// its French message. The reference's samples (at SAMPLE_RATE) come back too, so that its
// loudness needs no second decoding.
struct SyncSet {
    std::map<std::string, SyncResult> results;    // the reference included
    std::map<std::string, std::string> failures;  // path -> why it could not be synchronised
    std::vector<float> reference_samples;         // empty when not kept in time
};
SyncSet sync_files(const std::string& reference_path, const std::vector<std::string>& other_paths,
                   const std::function<void(const std::string&)>& progress = {});
// The same when the reference is only known after the decoding started: every file of `paths`
// starts decoding at once and `choose_reference` (run meanwhile on the calling thread, its
// failure raised as it is) names one of them. Its samples are kept when it is named before its
// decoding ends.
SyncSet sync_files(const std::vector<std::string>& paths, const std::function<std::string()>& choose_reference,
                   const std::function<void(const std::string&)>& progress = {});

}  // namespace vireline::ostravel::multicam
