/*
 * ffmpeg decodes the start of a clip to raw mono samples, which are cut into short frames. Each
 * frame yields a level in decibels and a spectral flatness, and the two series are summed up into
 * mean level, level spread, median flatness and syllable-rate modulation. The modulation comes
 * from a second Fourier transform, taken over the series of levels rather than over the sound. Too
 * little sound gives no measure.
 */
#include "ostravel/conference/son.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "ostravel/conference/constantes.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/fft_reelle.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/fondation/statistiques.h"

namespace vireline::ostravel::conference {

namespace {

// Must equal ECHANTILLONS_TRAME / TAUX_SON: 400 / 16000 = 0.025. Levels thus come 40 times a
// second, which puts the highest measurable modulation at 20 Hz.
constexpr double PAS_TRAME_S = 0.025;

double mediane(std::vector<double> v) { return fondation::centile(std::move(v), 50.0); }

// Share of the level's modulation energy between 2 and 8 Hz (syllables) among 0.5–20 Hz.
double modulation(const std::vector<double>& niveaux_db) {
    const std::size_t n = niveaux_db.size();
    double moyenne = 0.0;
    for (double x : niveaux_db) moyenne += x;
    moyenne /= static_cast<double>(n);
    fondation::FftReelle fft(n);
    for (std::size_t i = 0; i < n; ++i) fft.signal()[i] = niveaux_db[i] - moyenne;
    fft.directe();
    double syllabes = 0.0;
    double total = 0.0;
    for (std::size_t k = 0; k < fft.raies(); ++k) {
        // For 30 s, n is 1200 and the lines lie 1/30 Hz apart, so k = 120 is 4 Hz. Magnitudes are
        // summed, not their squares.
        const double f = static_cast<double>(k) / (static_cast<double>(n) * PAS_TRAME_S);
        const double m = std::abs(fft.spectre()[k]);
        if (f > 2.0 && f < 8.0) syllabes += m;
        if (f > 0.5 && f < 20.0) total += m;
    }
    // The floor avoids 0/0 when the level is constant.
    return syllabes / std::max(total, 1e-9);
}

}  // namespace

std::optional<MesureSon> mesure_son(const std::vector<float>& echantillons) {
    if (echantillons.size() < static_cast<std::size_t>(TAUX_SON)) return std::nullopt;
    // The one-second minimum guarantees 40 frames, so the means below cannot divide by zero; a
    // partial last frame is dropped.
    const std::size_t trames = echantillons.size() / ECHANTILLONS_TRAME;
    std::vector<double> hann(ECHANTILLONS_TRAME);
    for (int i = 0; i < ECHANTILLONS_TRAME; ++i) {
        hann[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (ECHANTILLONS_TRAME - 1));
    }
    fondation::FftReelle fft(ECHANTILLONS_TRAME);
    std::vector<double> niveaux_db;
    std::vector<double> platitudes;
    niveaux_db.reserve(trames);
    platitudes.reserve(trames);
    for (std::size_t t = 0; t < trames; ++t) {
        const float* x = echantillons.data() + t * ECHANTILLONS_TRAME;
        double carres = 0.0;
        for (int i = 0; i < ECHANTILLONS_TRAME; ++i) {
            carres += static_cast<double>(x[i]) * x[i];
            fft.signal()[i] = x[i] * hann[static_cast<std::size_t>(i)];
        }
        // Taken from the samples before windowing; 1e-9 keeps the logarithm finite, so digital
        // silence reads -180 dB.
        niveaux_db.push_back(20.0 * std::log10(std::sqrt(carres / ECHANTILLONS_TRAME) + 1e-9));
        fft.directe();
        double somme_log = 0.0;
        double somme = 0.0;
        for (std::size_t k = 0; k < fft.raies(); ++k) {
            const double m = std::abs(fft.spectre()[k]) + 1e-9;
            somme_log += std::log(m);
            somme += m;
        }
        const double n = static_cast<double>(fft.raies());
        // Geometric over arithmetic mean, the first through logarithms: near 1 for a noise-like
        // spectrum, near 0 when a few lines dominate.
        platitudes.push_back(std::exp(somme_log / n) / (somme / n));
    }
    double moyenne = 0.0;
    for (double x : niveaux_db) moyenne += x;
    moyenne /= static_cast<double>(niveaux_db.size());
    // Percentiles 90 and 10 rather than the extremes, so a single click does not set the spread.
    return MesureSon{moyenne, fondation::centile(niveaux_db, 90.0) - fondation::centile(niveaux_db, 10.0),
                     mediane(platitudes), modulation(niveaux_db)};
}

std::vector<std::string> arguments_son(const std::string& chemin) {
    return {"-v",   "error", "-i",  chemin,
            "-map", "0:a:0", "-t",  fondation::court(SON_DUREE_S),
            "-ac",  "1",     "-ar", std::to_string(TAUX_SON),
            "-f",   "f32le", "-"};
}

std::optional<MesureSon> son_du_plan(const std::string& chemin) {
    std::vector<std::string> commande = {fondation::find_tool("ffmpeg")};
    const auto arguments = arguments_son(chemin);
    commande.insert(commande.end(), arguments.begin(), arguments.end());
    const fondation::RunResult r = fondation::run(commande);
    // A clip without sound makes ffmpeg fail: no measure, as for a short sound.
    const std::string& octets = r.stdout_text;
    // The output's size decides, not the exit status. Trailing bytes short of a float are dropped,
    // and the f32le bytes are copied as they are, which needs a little-endian machine.
    std::vector<float> echantillons(octets.size() / sizeof(float));
    if (!echantillons.empty()) std::memcpy(echantillons.data(), octets.data(), echantillons.size() * sizeof(float));
    return mesure_son(echantillons);
}

}  // namespace vireline::ostravel::conference
