/*
 * Finds where each recording falls on the reference's time line. Worker threads decode the files
 * and reduce each one to an envelope and a waveform, while the calling thread waits for the
 * reference, then takes the others in list order and correlates them. For each file, the envelope
 * correlation proposes a best offset and a rival, and the waveforms are consulted only when those
 * two score too closely. The public entry points share one routine and differ in how the reference
 * is named, whether its samples are kept and how failures come back. Workers and caller meet only
 * in the result slots, guarded by one mutex, and in a few atomics.
 */
#include "ostravel/multicam/sync.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "ostravel/fondation/fft_reelle.h"
#include "ostravel/multicam/sections.h"
#include "ostravel/multicam/waveform_sync.h"

namespace vireline::ostravel::multicam {

namespace {

// The extra leading zero lets the sum of n values from a be read as sums[a + n] - sums[a]. For 2,
// 3, 4 the sums are 0, 2, 5, 9, and the last two values add up to 9 - 2 = 7.
std::vector<double> prefix_sums(const std::vector<double>& values, bool squared) {
    std::vector<double> sums(values.size() + 1, 0.0);
    for (std::size_t i = 0; i < values.size(); ++i)
        sums[i + 1] = sums[i] + (squared ? values[i] * values[i] : values[i]);
    return sums;
}

double pearson(const double* x, const double* y, std::size_t n) {
    if (n == 0) return -1.0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        syy += y[i] * y[i];
        sxy += x[i] * y[i];
    }
    const double count = static_cast<double>(n);
    const double r = (sxy - sx * sy / count) /
                     std::sqrt(std::max(sxx - sx * sx / count, 0.0) * std::max(syy - sy * sy / count, 0.0));
    // A flat series has no variance, so the division gives no finite number. It reports -1, as an
    // empty overlap does, and best_offset turns that into a score of 0.
    return std::isfinite(r) ? r : -1.0;
}

// Decodes files on a few threads (one ffmpeg each) while the caller uses them in order. Going
// away stops the decodings still running.
class ParallelEnvelopes {
public:
    // The threads start in the constructor's body, once every member they use exists. There are
    // never more threads than files.
    ParallelEnvelopes(std::vector<std::string> paths, unsigned workers)
        : paths_(std::move(paths)), slots_(paths_.size()) {
        for (unsigned w = 0; w < workers && w < paths_.size(); ++w) threads_.emplace_back([this] { work(); });
    }
    // The flag must be raised before joining: a running decoding polls it and gives up, and a
    // worker between two files sees it and returns. The joins keep the slots and the mutex alive
    // until the last worker has left.
    ~ParallelEnvelopes() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }
    ParallelEnvelopes(const ParallelEnvelopes&) = delete;
    ParallelEnvelopes& operator=(const ParallelEnvelopes&) = delete;

    // Keeps the samples of file `index` when its decoding ends from now on.
    void keep_samples_of(std::size_t index) { keep_ = static_cast<long>(index); }

    // The envelope of file `index`, waiting for it; rethrows its decoding failure.
    std::vector<double> take(std::size_t index) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return slots_[index].done; });
        Slot& slot = slots_[index];
        if (slot.error) std::rethrow_exception(slot.error);
        // The envelope is moved out, so a second call for the same file would return an empty one.
        // An error, by contrast, stays in its slot.
        return std::move(slot.envelope);
    }
    // The waveform of file `index` at WAVEFORM_RATE (after take()).
    std::vector<float> take_waveform(std::size_t index) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return slots_[index].done; });
        return std::move(slots_[index].waveform);
    }
    // The samples of file `index`: empty unless it was kept before its decoding ended.
    std::vector<float> take_samples(std::size_t index) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return slots_[index].done; });
        return std::move(slots_[index].samples);
    }

private:
    struct Slot {
        bool done = false;
        std::vector<double> envelope;
        std::vector<float> waveform;
        std::vector<float> samples;
        std::exception_ptr error;
    };

    void work() {
        for (;;) {
            // The atomic counter gives each file to exactly one worker, in list order, so a file
            // placed first starts decoding first.
            const std::size_t index = next_++;
            if (index >= paths_.size() || stop_) return;
            Slot result;
            try {
                // A decoding abandoned through this callback raises, and ends up in the slot like
                // any other failure.
                std::vector<float> samples = decode_mono(paths_[index], SAMPLE_RATE, [this] { return stop_.load(); });
                result.envelope = envelope(samples);
                result.waveform = waveform_for_sync(samples);
                // The wanted index is read only here, after decoding, so a reference named while
                // its file was still being decoded is not missed. The move must stay last, since
                // the envelope and the waveform are computed from the same samples.
                if (static_cast<long>(index) == keep_.load()) result.samples = std::move(samples);
            } catch (...) {
                // An exception leaving a thread's function would end the program. It is stored
                // instead, for take() to rethrow on the calling thread.
                result.error = std::current_exception();
            }
            result.done = true;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // The slow work is done outside the lock. The slot is replaced as a whole, so a
                // waiting caller never sees it marked done with part of its content.
                slots_[index] = std::move(result);
            }
            ready_.notify_all();
        }
    }

    std::vector<std::string> paths_;
    std::vector<Slot> slots_;
    std::atomic<long> keep_{-1};
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::thread> threads_;
};

}  // namespace

// Centring removes a constant gain between two cameras: doubling the amplitude adds about 6 dB to
// each value well above the silence floor, and that shift goes away with the mean. An incomplete
// last block is dropped.
std::vector<double> envelope(const std::vector<float>& samples, int block) {
    if (block <= 0) throw std::invalid_argument("envelope: block not positive");
    const std::size_t blocks = samples.size() / static_cast<std::size_t>(block);
    std::vector<double> values(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        double sum = 0.0;
        const float* start = samples.data() + b * static_cast<std::size_t>(block);
        for (int i = 0; i < block; ++i) sum += static_cast<double>(start[i]) * start[i];
        values[b] = 20.0 * std::log10(std::sqrt(sum / block) + 1e-8);
    }
    if (values.empty()) return values;
    double mean = 0.0;
    for (double v : values) mean += v;
    mean /= static_cast<double>(values.size());
    double squares = 0.0;
    for (double& v : values) {
        v -= mean;
        squares += v * v;
    }
    // A perfectly flat sound is left at zeros here rather than divided by zero.
    if (squares > 0.0) {
        const double norm = std::sqrt(squares);
        for (double& v : values) v /= norm;
    }
    return values;
}

// A window of 50 reaches 25 values back and 24 forward, so value 100 loses the average of 75 to
// 124. The divisor stays 50 near the ends, where the values beyond count as zero, which is the
// mean of a centred envelope. Series of 50 values or fewer come back unchanged.
std::vector<double> detrend(const std::vector<double>& values) {
    const long n = static_cast<long>(values.size());
    if (n <= DETREND_WINDOW) return values;
    const std::vector<double> prefix = prefix_sums(values, false);
    constexpr long forward = (DETREND_WINDOW - 1) / 2;
    constexpr long back = DETREND_WINDOW - 1 - forward;
    std::vector<double> out(values.size());
    for (long i = 0; i < n; ++i) {
        const long lo = std::max(0L, i - back);
        const long hi = std::min(n - 1, i + forward);
        out[i] = values[i] - (prefix[hi + 1] - prefix[lo]) / DETREND_WINDOW;
    }
    return out;
}

std::vector<double> lag_correlations(const std::vector<double>& reference, const std::vector<double>& other,
                                     long min_overlap) {
    const long nr = static_cast<long>(reference.size());
    const long no = static_cast<long>(other.size());
    if (nr == 0 || no == 0) return {};
    // For 5 reference values and 3 others there are 7 lags, from -2 to 4. The transform needs at
    // least that many points, because negative lags wrap round to its end and would otherwise fall
    // on positive ones.
    const long lags = nr + no - 1;

    // Raw sums of products over every lag: one FFT product.
    fondation::FftReelle ref_fft(fondation::puissance_de_deux_suivante(static_cast<std::size_t>(lags)));
    fondation::FftReelle other_fft(ref_fft.taille());
    const std::size_t size = ref_fft.taille();
    // The points past the data must be zero, or they would add false products to the sums.
    std::fill(ref_fft.signal(), ref_fft.signal() + size, 0.0);
    std::fill(other_fft.signal(), other_fft.signal() + size, 0.0);
    std::copy(reference.begin(), reference.end(), ref_fft.signal());
    std::copy(other.begin(), other.end(), other_fft.signal());
    ref_fft.directe();
    other_fft.directe();
    // The conjugate makes this a correlation rather than a convolution: the inverse gives the sums
    // of reference[m + L] * other[m].
    for (std::size_t b = 0; b < ref_fft.raies(); ++b) ref_fft.spectre()[b] *= std::conj(other_fft.spectre()[b]);
    ref_fft.inverse();
    const double* circular = ref_fft.signal();

    // Pearson per lag from running sums, never one pass over the overlap per lag.
    const std::vector<double> sx = prefix_sums(reference, false), sxx = prefix_sums(reference, true);
    const std::vector<double> sy = prefix_sums(other, false), syy = prefix_sums(other, true);
    std::vector<double> coefficients(static_cast<std::size_t>(lags), -1.0);
    for (long index = 0; index < lags; ++index) {
        const long lag = index - (no - 1);
        // The overlap starts at a in the reference and at b in the other file. With 5 and 3
        // values, lag 3 gives a = 3, b = 0, n = 2, and lag -2 gives a = 0, b = 2, n = 1.
        const long a = std::max(lag, 0L);
        const long b = std::max(-lag, 0L);
        const long n = std::min(nr - a, no - b);
        // A few values can match very well by chance, so short overlaps keep their -1 and cannot
        // win.
        if (n < min_overlap) continue;
        // Reads negative lags from the end of the buffer: in a transform of 8 points, lag -2 is at
        // index 6. The division undoes the factor left by the inverse transform.
        const double raw = circular[lag >= 0 ? static_cast<std::size_t>(lag) : size - static_cast<std::size_t>(-lag)] /
                           static_cast<double>(size);
        const double x = sx[a + n] - sx[a], xx = sxx[a + n] - sxx[a];
        const double y = sy[b + n] - sy[b], yy = syy[b + n] - syy[b];
        const double count = static_cast<double>(std::max(n, 1L));
        const double r =
            (raw - x * y / count) / std::sqrt(std::max(xx - x * x / count, 0.0) * std::max(yy - y * y / count, 0.0));
        // Rounding can push a variance slightly below zero, hence the clamps above. A stretch that
        // is flat in either file gives no finite value and keeps -1.
        if (std::isfinite(r)) coefficients[static_cast<std::size_t>(index)] = r;
    }
    return coefficients;
}

// At 100 values per second, 20 s asks for 2000 values. A file of 15 s has only 1500, so 0.8 of it,
// 1200, is enough.
long min_overlap_values(long reference_size, long other_size, double min_overlap_s, double rate) {
    const double shorter = static_cast<double>(std::min(reference_size, other_size));
    return std::max(2L, static_cast<long>(std::min(min_overlap_s * rate, 0.8 * shorter)));
}

SyncResult best_offset(const std::vector<double>& reference_envelope, const std::vector<double>& other_envelope,
                       double envelope_rate, double min_overlap_s) {
    const long nr = static_cast<long>(reference_envelope.size());
    const long no = static_cast<long>(other_envelope.size());
    // The score of 0 says that no offset was found, and the untouched runner-up score of -1 keeps
    // the result from being ambiguous.
    if (nr < 2 || no < 2) return {0.0, 0.0, 0.0};
    const long min_overlap = min_overlap_values(nr, no, min_overlap_s, envelope_rate);

    const std::vector<double> coefficients = lag_correlations(reference_envelope, other_envelope, min_overlap);
    // Among equal coefficients the first wins, which is the most negative lag. If every
    // coefficient is -1, the score below comes out as 0.
    const auto peak =
        static_cast<long>(std::max_element(coefficients.begin(), coefficients.end()) - coefficients.begin());
    const long peak_lag = peak - (no - 1);
    double lag = static_cast<double>(peak_lag);
    if (peak > 0 && peak + 1 < static_cast<long>(coefficients.size())) {
        const double y0 = coefficients[peak - 1], y1 = coefficients[peak], y2 = coefficients[peak + 1];
        const double d = y0 - 2.0 * y1 + y2;
        // Fits a parabola through the peak and its neighbours. Heights 0.80, 0.90, 0.85 give d =
        // -0.15 and a shift of +0.17 step, about 1.7 ms at 100 values per second. A neighbour at
        // -1 is a marker, not a height, and would distort the curve.
        if (d != 0.0 && y0 > -1.0 && y2 > -1.0) lag += 0.5 * (y0 - y2) / d;
    }

    // The full envelopes agree on the slow structure of the piece (which removes the ambiguity
    // of a repeating bar); the detrended ones on the hits (which unrelated recordings lack).
    const double coarse = coefficients[peak];
    // The overlap is laid out as in lag_correlations, from the whole-step lag: the refined one is
    // not an index.
    const long a = std::max(peak_lag, 0L);
    const long b = std::max(-peak_lag, 0L);
    const long n = std::min(nr - a, no - b);
    const std::vector<double> ref_hits = detrend(reference_envelope);
    const std::vector<double> other_hits = detrend(other_envelope);
    const double fine = pearson(ref_hits.data() + a, other_hits.data() + b, static_cast<std::size_t>(std::max(n, 0L)));

    SyncResult result;
    result.offset = lag / envelope_rate;
    // The geometric mean requires both agreements: 0.9 on the envelopes with 0.4 on the hits gives
    // 0.6, and a negative value on either side gives 0.
    result.score = std::sqrt(std::max(coarse, 0.0) * std::max(fine, 0.0));
    result.overlap = static_cast<double>(n) / envelope_rate;

    // The runner-up: the best lag away from the peak, scored the same way.
    const long distance = std::max(1L, static_cast<long>(AMBIGUITY_DISTANCE_S * envelope_rate));
    long second = -1;
    for (long i = 0; i < static_cast<long>(coefficients.size()); ++i) {
        // Lags within one second of the peak belong to the same bump and would always look like
        // close rivals. Coefficients at -1 are lags that could not be measured.
        if (std::abs(i - peak) <= distance || coefficients[i] <= -1.0) continue;
        if (second < 0 || coefficients[i] > coefficients[second]) second = i;
    }
    if (second >= 0) {
        const long second_lag = second - (no - 1);
        const long a2 = std::max(second_lag, 0L);
        const long b2 = std::max(-second_lag, 0L);
        const long n2 = std::min(nr - a2, no - b2);
        const double fine2 =
            pearson(ref_hits.data() + a2, other_hits.data() + b2, static_cast<std::size_t>(std::max(n2, 0L)));
        result.runner_up_offset = static_cast<double>(second_lag) / envelope_rate;
        // The rival is picked on the envelopes alone, so its score may exceed the winner's once
        // the hits are counted: 0.85 with 0.6 gives 0.71, against 0.52 for 0.9 with 0.3. The
        // result then counts as ambiguous.
        result.runner_up_score = std::sqrt(std::max(coefficients[second], 0.0) * std::max(fine2, 0.0));
    }
    return result;
}

SyncResult settle_on_waveforms(SyncResult result, const std::vector<float>& reference_waveform,
                               const std::vector<float>& other_waveform, double min_overlap_s) {
    // A sure answer returns here, without the cost of a waveform correlation.
    if (!result.ambiguous()) return result;
    const WaveformMatch match = waveform_offset(reference_waveform, other_waveform,
                                                {result.offset, result.runner_up_offset}, WAVEFORM_RATE, min_overlap_s);
    if (!match.decisive()) return result;
    // The envelopes' best rival becomes the runner-up, weighed by how much less the waveforms
    // agree there than at their own peak.
    result.runner_up_offset = match.runner_up_offset;
    // The score itself is kept; only the rival is weighed again. With a score of 0.6 and waveform
    // peaks of 0.5 and 0.2, the rival falls to 0.24 and the answer is no longer ambiguous.
    result.runner_up_score = result.score * match.runner_up_peak / match.peak;
    result.offset = match.offset;
    const double reference_s = static_cast<double>(reference_waveform.size()) / WAVEFORM_RATE;
    const double other_s = static_cast<double>(other_waveform.size()) / WAVEFORM_RATE;
    // The overlap follows the new offset. With a reference of 100 s and a file of 60 s, an offset
    // of 70 s leaves 30 s in common, and -10 s leaves 50 s.
    result.overlap = std::max(0.0, std::min(reference_s, match.offset + other_s) - std::max(0.0, match.offset));
    return result;
}

// For a score of 0.80 the limit is 0.776. Without the first test, two scores of 0 would count as a
// tie.
bool SyncResult::ambiguous() const { return score > 0.0 && runner_up_score >= AMBIGUITY_RATIO * score; }

namespace {

// The standard library may report 0 when the number of cores is unknown; one worker is still
// started then.
unsigned decode_workers() { return std::max(1u, std::min(2u, std::thread::hardware_concurrency())); }

// Every file of `paths` decoded two at a time from the start; the reference, named by
// `choose_reference` meanwhile, correlated with each other file in order.
SyncSet synchronise(const std::vector<std::string>& paths, const std::function<std::string()>& choose_reference,
                    const std::function<void(const std::string&)>& progress, bool keep_reference_samples) {
    // Built before the reference is chosen, so that decoding runs during the choice. If the choice
    // throws, the destructor stops the workers on the way out.
    ParallelEnvelopes envelopes(paths, decode_workers());
    const std::string reference_path = choose_reference();
    const auto at = std::find(paths.begin(), paths.end(), reference_path);
    if (at == paths.end()) throw std::invalid_argument("synchronise: the reference is not among the files");
    const auto r = static_cast<std::size_t>(at - paths.begin());
    if (keep_reference_samples) envelopes.keep_samples_of(r);

    // The reference's failure is raised before any other file's.
    std::vector<double> reference;
    std::vector<float> reference_waveform;
    try {
        // take() comes first because it is the call that rethrows a decoding failure;
        // take_waveform() would just return an empty waveform.
        reference = envelopes.take(r);
        reference_waveform = envelopes.take_waveform(r);
    } catch (const std::exception& e) {
        throw ReferenceUnreadable(e.what());
    }
    if (reference.empty())
        throw ReferenceUnreadable("Pas d'audio exploitable dans la référence " + reference_path + ".");
    SyncSet set;
    if (keep_reference_samples) set.reference_samples = envelopes.take_samples(r);
    // The reference is its own perfect match: 18000 envelope values give an overlap of 180 s.
    set.results[reference_path] = {0.0, 1.0, static_cast<double>(reference.size()) / ENVELOPE_RATE};

    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Results are keyed by path, so a path listed twice is compared once and its first outcome
        // stands.
        if (paths[i] == reference_path || set.results.count(paths[i]) || set.failures.count(paths[i])) continue;
        std::vector<double> other;
        try {
            other = envelopes.take(i);
        } catch (const std::exception& e) {
            // One file's failure is recorded and the loop goes on. Only the reference's failure
            // ends the run.
            set.failures[paths[i]] = e.what();
            continue;
        }
        if (other.empty()) {
            set.failures[paths[i]] =
                "Pas d'audio dans " + paths[i] + " — impossible de le synchroniser automatiquement.";
            continue;
        }
        // Correlating here, on the calling thread, leaves the workers free to decode the following
        // files.
        const SyncResult result = settle_on_waveforms(best_offset(reference, other, ENVELOPE_RATE, MIN_OVERLAP_S),
                                                      reference_waveform, envelopes.take_waveform(i), MIN_OVERLAP_S);
        set.results[paths[i]] = result;
        if (progress) progress(fmt::format("    {:+8.3f} s  (score {:.2f})", result.offset, result.score));
    }
    return set;
}

// Puts the reference at index 0, the first file a worker picks up, and drops its repeats from the
// others.
std::vector<std::string> reference_first(const std::string& reference_path, const std::vector<std::string>& others) {
    std::vector<std::string> paths = {reference_path};
    for (const auto& p : others)
        if (p != reference_path) paths.push_back(p);
    return paths;
}

}  // namespace

SyncSet sync_files(const std::vector<std::string>& paths, const std::function<std::string()>& choose_reference,
                   const std::function<void(const std::string&)>& progress) {
    return synchronise(paths, choose_reference, progress, true);
}

SyncSet sync_files(const std::string& reference_path, const std::vector<std::string>& other_paths,
                   const std::function<void(const std::string&)>& progress) {
    // The lambda holds a reference to the caller's path, which is valid because it is called
    // before synchronise returns.
    return synchronise(
        reference_first(reference_path, other_paths), [&] { return reference_path; }, progress, true);
}

std::map<std::string, SyncResult> sync_to_reference(const std::string& reference_path,
                                                    const std::vector<std::string>& other_paths,
                                                    const std::function<void(const std::string&)>& progress) {
    SyncSet set = synchronise(
        reference_first(reference_path, other_paths), [&] { return reference_path; }, progress, false);
    // Failures are raised only after all the files have been tried, and the first in the caller's
    // order wins. A normal return therefore has a result for every path.
    for (const auto& path : other_paths) {
        if (auto it = set.failures.find(path); it != set.failures.end()) throw std::runtime_error(it->second);
    }
    return std::move(set.results);
}

}  // namespace vireline::ostravel::multicam
