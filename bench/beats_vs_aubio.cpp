// Beat detection against Debian's aubio on the same files in one run: the drum patterns of the
// tests, a 3-minute track with a breakdown, and the real hip-hop loop of the shared data.
// Per file: both tempos, both F-measures (70 ms) against the known beats, both times.
//
//   bench_beats_vs_aubio [media folder]
//
// Target: on every file at least aubio's F-measure, in at most the time of `aubio beat`.
// F-measures are given at the pattern's metrical level (for the kick-every-other-beat pattern
// at 174, the strong beats) and at the better of the two levels (all beats or strong beats),
// so that neither tool is penalised for choosing the other level.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/support/musique_synthetique.h"
#include "ostravel/beat/detect.h"
#include "ostravel/fondation/ffmpeg.h"

namespace fs = std::filesystem;
using namespace vireline;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Piece {
    std::string name;
    fs::path path;
    double tempo;                             // at the expected metrical level
    std::vector<double> expected_beats;       // at that level
    std::vector<std::vector<double>> levels;  // every acceptable level
};

Piece from_pattern(const test::MotifBatterie& m, const fs::path& dir, double tempo, bool strong_only) {
    const fs::path path = dir / (m.nom + ".wav");
    if (!fs::exists(path)) {
        std::vector<std::string> command = {ostravel::fondation::find_tool("ffmpeg"), "-y", "-hide_banner", "-loglevel",
                                            "error"};
        const auto args = m.arguments_ffmpeg();
        command.insert(command.end(), args.begin(), args.end());
        command.push_back(path.string());
        if (ostravel::fondation::run(command).returncode != 0)
            throw std::runtime_error("génération impossible : " + m.nom);
    }
    Piece p{m.nom, path, tempo, strong_only ? m.temps_forts() : m.temps_vrais(), {m.temps_vrais()}};
    if (m.cycle_accent == 2) p.levels.push_back(m.temps_forts());
    return p;
}

test::MotifBatterie pattern(const std::string& name, double bpm) {
    test::MotifBatterie m;
    m.nom = name;
    m.bpm = bpm;
    return m;
}

struct Aubio {
    double bpm = 0.0;
    std::vector<double> beats;
    double tempo_s = 0.0;
    double beat_s = 0.0;
};

Aubio run_aubio(const fs::path& path) {
    Aubio a;
    auto t0 = std::chrono::steady_clock::now();
    const auto tempo = ostravel::fondation::run({"aubio", "tempo", path.string()});
    a.tempo_s = seconds_since(t0);
    a.bpm = std::atof(tempo.stdout_text.c_str());
    t0 = std::chrono::steady_clock::now();
    const auto beat = ostravel::fondation::run({"aubio", "beat", path.string()});
    a.beat_s = seconds_since(t0);
    std::istringstream in(beat.stdout_text);
    for (double t; in >> t;) a.beats.push_back(t);
    return a;
}

double best_f(const std::vector<double>& beats, const Piece& p) {
    double best = 0.0;
    for (const auto& level : p.levels) best = std::max(best, test::f_measure(beats, level, 0.07));
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vireline_bench_beats";
    fs::create_directories(dir);

    std::vector<Piece> pieces;
    {
        auto m = pattern("bpm90_mesure", 90);
        m.cycle_accent = 4;
        m.kick_faible = 0.5;
        pieces.push_back(from_pattern(m, dir, 90, false));
    }
    pieces.push_back(from_pattern(pattern("bpm128", 128), dir, 128, false));
    pieces.push_back(from_pattern(pattern("bpm174", 174), dir, 174, false));
    {
        auto m = pattern("bpm174_un_sur_deux", 174);
        m.cycle_accent = 2;
        m.kick_faible = 0.0;
        m.caisse_claire_faible = true;
        pieces.push_back(from_pattern(m, dir, 87, true));
    }
    {
        auto m = pattern("bpm130_un_sur_deux", 130);
        m.cycle_accent = 2;
        m.kick_faible = 0.0;
        m.caisse_claire_faible = true;
        pieces.push_back(from_pattern(m, dir, 130, false));
    }
    {
        auto m = pattern("bpm124_coupure", 124);
        m.duree_s = 40;
        m.coupure_debut_s = 14;
        m.coupure_fin_s = 24;
        pieces.push_back(from_pattern(m, dir, 124, false));
    }
    {
        auto m = pattern("bpm110_mesure_decalee", 110);
        m.cycle_accent = 4;
        m.temps_fort = 2;
        m.kick_faible = 0.45;
        m.premier_temps_s = 0.6;
        pieces.push_back(from_pattern(m, dir, 110, false));
    }
    {
        auto m = pattern("morceau_3min_bpm122", 122);
        m.duree_s = 180;
        m.cycle_accent = 4;
        m.kick_faible = 0.7;
        m.coupure_debut_s = 64;
        m.coupure_fin_s = 80;
        pieces.push_back(from_pattern(m, dir, 122, false));
    }
    const fs::path loop =
        fs::path(VIRELINE_SOURCE_DIR) / ".." / "shared" / "realdata" / "audio" / "essentia_hiphop_TBPM92.mp3";
    if (fs::exists(loop)) {
        // Truth: the tempo tag (92) from the loop's first sample, where its first kick falls.
        // The loop is 5.28 s; its own eighth notes make 184 an acceptable level too.
        Piece p{"boucle_hiphop_TBPM92 (réelle)", loop, 92, {}, {}};
        std::vector<double> eighths;
        for (int k = 0; k * 60.0 / 92 < 5.25; ++k) p.expected_beats.push_back(k * 60.0 / 92);
        for (int k = 0; k * 30.0 / 92 < 5.25; ++k) eighths.push_back(k * 30.0 / 92);
        p.levels = {p.expected_beats, eighths};
        pieces.push_back(p);
    }

    std::printf("%-30s | %8s %8s | %6s %6s | %6s %6s | %7s %7s %7s | %s\n", "fichier", "tempo", "aubio", "F", "aubio",
                "F*", "aubio*", "temps", "a.beat", "a.tempo", "cible");
    int missed = 0;
    double ours_total = 0.0, aubio_total = 0.0;
    for (const auto& p : pieces) {
        // aubio first, so that the page cache favours neither.
        const Aubio a = run_aubio(p.path);
        const auto t0 = std::chrono::steady_clock::now();
        const auto grid = ostravel::beat::detect_beats(p.path.string());
        const double ours_s = seconds_since(t0);
        ours_total += ours_s;
        aubio_total += a.beat_s;

        const double f = test::f_measure(grid.beat_times, p.expected_beats, 0.07);
        const double fa = test::f_measure(a.beats, p.expected_beats, 0.07);
        const double fb = best_f(grid.beat_times, p);
        const double fab = best_f(a.beats, p);
        const bool ok = fb >= fab && ours_s <= a.beat_s;
        if (!ok) ++missed;
        std::printf("%-30s | %8.2f %8.2f | %6.3f %6.3f | %6.3f %6.3f | %6.3fs %6.3fs %6.3fs | %s (vrai %.0f BPM)\n",
                    p.name.c_str(), grid.bpm, a.bpm, f, fa, fb, fab, ours_s, a.beat_s, a.tempo_s,
                    ok ? "atteinte" : "MANQUÉE", p.tempo);
    }
    std::printf("\ntemps total : detect_beats %.2f s, aubio beat %.2f s (rapport %.2f)\n", ours_total, aubio_total,
                ours_total / aubio_total);
    std::printf("F : au niveau métrique attendu ; F* : au meilleur niveau (tous les temps ou temps forts)\n");
    return missed == 0 ? 0 : 1;
}
