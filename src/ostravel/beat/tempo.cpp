#include "ostravel/beat/detect.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "ostravel/beat/beat_math.h"
#include "ostravel/fondation/fft_reelle.h"

namespace vireline::ostravel::beat {

Tempo estimate_tempo(const std::vector<double>& envelope, int rate, int hop, double min_bpm, double max_bpm) {
    const double r = frame_rate(rate, hop);
    const double fallback = std::min(std::max(120.0, min_bpm), max_bpm);
    const Tempo fallback_tempo{fallback, r * 60.0 / fallback};
    const std::size_t n = envelope.size();
    if (n < 4) return fallback_tempo;

    const long lo = std::max(1L, static_cast<long>(r * 60.0 / max_bpm));
    const long hi = min_bpm > 0.0 ? std::min(static_cast<long>(n) - 1, static_cast<long>(r * 60.0 / min_bpm))
                                  : static_cast<long>(n) - 1;
    if (hi <= lo) return fallback_tempo;
    // A flat envelope (silence) has a zero autocorrelation at every lag: no lag is a tempo.
    const auto [lowest, highest] = std::minmax_element(envelope.begin(), envelope.end());
    if (*lowest == *highest) return fallback_tempo;

    // Linear autocorrelation: zero-padding to at least twice the length keeps the circular
    // wrap-around out of the lags used.
    const double mean = mean_of(envelope);
    fondation::FftReelle fft(fondation::puissance_de_deux_suivante(2 * n));
    double* signal = fft.signal();
    std::fill(signal, signal + fft.taille(), 0.0);
    for (std::size_t i = 0; i < n; ++i) signal[i] = envelope[i] - mean;
    fft.directe();
    std::complex<double>* spectrum = fft.spectre();
    for (std::size_t b = 0; b < fft.raies(); ++b) spectrum[b] = std::norm(spectrum[b]);
    fft.inverse();

    long best_lag = lo;
    double best = signal[lo];
    for (long lag = lo + 1; lag <= hi; ++lag) {
        if (signal[lag] > best) {
            best = signal[lag];
            best_lag = lag;
        }
    }
    return {60.0 * r / static_cast<double>(best_lag), static_cast<double>(best_lag)};
}

}  // namespace vireline::ostravel::beat
