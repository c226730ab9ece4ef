// Beats against annotations, ours beside aubio's (`aubio beat`, Debian's aubio-tools), on the full
// songs of Debian's fretsonfire-songs-sectoid: their MIDI charts, made for the audio, give one beat
// per quarter note. Per song: the chart's offset against the audio (median of the attacks nearest
// its beats; the chart is shifted by it before judging, as the charts sit 20-45 ms before the
// attacks), the tempo, the F-measure at ±70 ms, the
// mean |error| of the matched beats, the drift (mean signed error over the first 10 s, then over the
// last 10 s) and the share of beats whose 25 fps frame is within half a frame of the chart's beat.
//
//   bench_temps_annotes [media folder]
//
// Not a timed test: it prints. The default range of the application is used (no tempo given).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/support/musique_synthetique.h"
#include "chansons_annotees.h"
#include "ostravel/beat/beat_math.h"
#include "ostravel/beat/detect.h"
#include "ostravel/beat/onset_envelope.h"
#include "ostravel/fondation/config.h"
#include "ostravel/fondation/ffmpeg.h"

namespace fs = std::filesystem;
using namespace vireline;

namespace {

constexpr double TOLERANCE_S = 0.07;
constexpr double FPS = 25.0;

struct Mesure {
    double bpm = 0.0;
    double f = 0.0;
    double erreur_moyenne_ms = 0.0;
    double derive_debut_ms = 0.0;
    double derive_fin_ms = 0.0;
    double dans_la_demi_image = 0.0;  // share of the chart's beats
};

// Each estimated beat against the nearest chart beat within the tolerance.
Mesure mesurer(const std::vector<double>& beats, const std::vector<double>& chart, double duree_s) {
    Mesure m;
    m.bpm = ostravel::beat::tempo_of_beats(beats).value_or(0.0);
    m.f = test::f_measure(beats, chart, TOLERANCE_S);
    double somme = 0.0, debut = 0.0, fin = 0.0;
    int n = 0, n_debut = 0, n_fin = 0, demi = 0;
    for (double t : beats) {
        const auto it = std::lower_bound(chart.begin(), chart.end(), t);
        double proche = 1e9;
        if (it != chart.end()) proche = *it;
        if (it != chart.begin() && std::abs(*std::prev(it) - t) < std::abs(proche - t)) proche = *std::prev(it);
        const double e = t - proche;
        if (std::abs(e) > TOLERANCE_S) continue;
        somme += std::abs(e);
        ++n;
        if (t < 10.0) debut += e, ++n_debut;
        if (t > duree_s - 10.0) fin += e, ++n_fin;
        if (std::abs(std::nearbyint(t * FPS) / FPS - proche) <= 0.5 / FPS + 1e-9) ++demi;
    }
    m.erreur_moyenne_ms = n ? 1000.0 * somme / n : 0.0;
    m.derive_debut_ms = n_debut ? 1000.0 * debut / n_debut : 0.0;
    m.derive_fin_ms = n_fin ? 1000.0 * fin / n_fin : 0.0;
    m.dans_la_demi_image = chart.empty() ? 0.0 : static_cast<double>(demi) / static_cast<double>(chart.size());
    return m;
}

std::vector<double> aubio_beat(const fs::path& path) {
    const auto run = ostravel::fondation::run({"aubio", "beat", path.string()});
    std::istringstream in(run.stdout_text);
    in.imbue(std::locale::classic());
    std::vector<double> beats;
    for (double t; in >> t;) beats.push_back(t);
    return beats;
}

// Median signed distance (ms) from each chart beat to the strongest full-band attack within
// ±50 ms: near 0 when the chart sits on the audio.
double decalage_du_chart_ms(const ostravel::beat::DecodedAudio& audio, const std::vector<double>& chart) {
    using namespace ostravel::beat;
    const std::vector<double> env = onset_strength(audio.samples, audio.rate);
    const double r = frame_rate(audio.rate, HOP_LENGTH);
    std::vector<double> ecarts;
    for (double t : chart) {
        // The attack sounds FULL_BAND_ONSET_LAG_S after the start of the frame that peaks.
        const long centre = round_half_even((t - FULL_BAND_ONSET_LAG_S) * r);
        const long lo = std::max(0L, centre - 4), hi = std::min<long>(static_cast<long>(env.size()) - 1, centre + 4);
        if (hi <= lo) continue;
        long at = lo;
        for (long f = lo + 1; f <= hi; ++f)
            if (env[f] > env[at]) at = f;
        if (env[at] < 0.1) continue;
        ecarts.push_back(attack_time(env, at, audio.rate, HOP_LENGTH, FULL_BAND_ONSET_LAG_S) - t);
    }
    return ecarts.empty() ? 0.0 : 1000.0 * percentile(ecarts, 50.0);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vireline_bench_temps_annotes";
    fs::create_directories(dir);
    const ostravel::fondation::config::BeatSettings defauts;
    std::printf(
        "plage par défaut %.0f-%.0f BPM ; F à ±%.0f ms ; dérive = erreur signée moyenne, 10 premières s "
        "-> 10 dernières s ; ½ im. = temps à moins d'une demi-image (%.0f i/s) du chart\n\n",
        defauts.min_bpm, defauts.max_bpm, 1000 * TOLERANCE_S, FPS);
    std::printf("%-22s %6s %7s | %8s %5s %6s %13s %6s | %8s %5s %6s %13s %6s\n", "morceau", "chart", "décal.",
                "nous BPM", "F", "|e| ms", "dérive ms", "½ im.", "aubio", "F", "|e| ms", "dérive ms", "½ im.");
    for (const auto& chanson : bench::chansons_annotees(dir)) {
        const ostravel::beat::DecodedAudio audio = ostravel::beat::decode_audio(chanson.mix.string());
        const double duree_s = static_cast<double>(audio.samples.size()) / audio.rate;
        // The chart placed on the audio's attacks by its measured offset (one shift per song).
        std::vector<double> chart = test::temps_du_chart(chanson.chart, duree_s);
        const double decalage = decalage_du_chart_ms(audio, chart);
        for (double& t : chart) t += decalage / 1000.0;
        const auto ours = ostravel::beat::detect_beats(audio, defauts.min_bpm, defauts.max_bpm);
        const Mesure n = mesurer(ours.beat_times, chart, duree_s);
        const Mesure a = mesurer(aubio_beat(chanson.mix), chart, duree_s);
        std::printf(
            "%-22s %6.2f %+6.1f | %8.2f %5.3f %6.1f %+6.1f>%+6.1f %5.1f%% | %8.2f %5.3f %6.1f %+6.1f>%+6.1f "
            "%5.1f%%\n",
            chanson.nom.c_str(), test::tempo_principal(chanson.chart), decalage, ours.bpm, n.f, n.erreur_moyenne_ms,
            n.derive_debut_ms, n.derive_fin_ms, 100 * n.dans_la_demi_image, a.bpm, a.f, a.erreur_moyenne_ms,
            a.derive_debut_ms, a.derive_fin_ms, 100 * a.dans_la_demi_image);
        std::fflush(stdout);
    }
    return 0;
}
