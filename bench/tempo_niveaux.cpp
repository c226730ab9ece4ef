// Tempo accuracy per file, ours against aubio's (`aubio tempo`, Debian's aubio-tools) on the same
// files: the songs of Debian's fretsonfire-songs-sectoid (backing and guitar mixed; the tempo
// from their MIDI files), generated loops whose autocorrelation misleads (techno with a stab
// every three eighths, hip-hop), the drum patterns of the tests and the real hip-hop loop.
//
//   bench_tempo_niveaux [media folder]
//
// A tempo is right when within 4 % of the truth at the truth's metrical level; a reading at
// another level is named (x2, x1/2, x3/2, x2/3) in the table. Not a timed test: it prints.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tests/support/musique_synthetique.h"
#include "chansons_annotees.h"
#include "ostravel/beat/detect.h"
#include "ostravel/fondation/ffmpeg.h"

namespace fs = std::filesystem;
using namespace vireline;

namespace {

void ffmpeg(std::vector<std::string> args, const fs::path& out) {
    std::vector<std::string> command = {ostravel::fondation::find_tool("ffmpeg"), "-y", "-hide_banner", "-loglevel",
                                        "error"};
    command.insert(command.end(), args.begin(), args.end());
    command.push_back(out.string());
    if (ostravel::fondation::run(command).returncode != 0)
        throw std::runtime_error("ffmpeg a échoué pour " + out.string());
}

double aubio_tempo(const fs::path& path) {
    const auto run = ostravel::fondation::run({"aubio", "tempo", path.string()});
    double bpm = 0.0;
    const std::string& text = run.stdout_text;
    const auto start = text.find_first_of("0123456789");
    if (start != std::string::npos) std::from_chars(text.data() + start, text.data() + text.size(), bpm);
    return bpm;
}

// "ok" within 4 % at the truth's level, else the related level it is at, else "faux".
std::string verdict(double bpm, double truth) {
    const std::pair<double, const char*> levels[] = {
        {1.0, "ok"}, {2.0, "x2"}, {0.5, "x1/2"}, {1.5, "x3/2"}, {2.0 / 3.0, "x2/3"}, {3.0, "x3"}, {1.0 / 3.0, "x1/3"}};
    for (const auto& [factor, name] : levels) {
        if (std::abs(bpm / (truth * factor) - 1.0) <= 0.04) return name;
    }
    return "faux";
}

struct Piece {
    std::string name;
    fs::path path;
    double tempo;
};

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vireline_bench_tempo";
    fs::create_directories(dir);
    std::vector<Piece> pieces;

    for (const auto& song : bench::chansons_annotees(dir))
        pieces.push_back({song.nom + " (sectoid)", song.mix, test::tempo_principal(song.chart)});

    using Style = test::BoucleStyle::Style;
    const test::BoucleStyle loops[] = {
        {"techno_3_2_125_7", Style::techno_trois_deux, 125.7, 30.0},
        {"techno_3_2_132", Style::techno_trois_deux, 132.0, 30.0},
        {"techno_3_2_120", Style::techno_trois_deux, 120.0, 30.0},
        {"hiphop_92", Style::hiphop, 92.0, 30.0},
        {"hiphop_86", Style::hiphop, 86.0, 30.0},
        {"hiphop_98", Style::hiphop, 98.0, 30.0},
    };
    for (const auto& loop : loops) {
        const fs::path path = dir / (loop.nom + ".wav");
        if (!fs::exists(path)) ffmpeg(loop.arguments_ffmpeg(), path);
        pieces.push_back({loop.nom + " (générée)", path, loop.bpm});
    }
    for (const auto& [name, bpm, accent, weak] : std::vector<std::tuple<std::string, double, int, double>>{
             {"bpm90_mesure", 90, 4, 0.5}, {"bpm128", 128, 1, 1.0}, {"bpm174", 174, 1, 1.0}}) {
        test::MotifBatterie m;
        m.nom = name;
        m.bpm = bpm;
        m.cycle_accent = accent;
        m.kick_faible = weak;
        const fs::path path = dir / (m.nom + ".wav");
        if (!fs::exists(path)) ffmpeg(m.arguments_ffmpeg(), path);
        pieces.push_back({m.nom + " (générée)", path, bpm});
    }
    const fs::path real_loop = fs::path(VIRELINE_SHARED_DIR) / "realdata" / "audio" / "essentia_hiphop_TBPM92.mp3";
    if (fs::exists(real_loop)) pieces.push_back({"boucle_hiphop_TBPM92 (réelle)", real_loop, 92.0});

    std::printf("%-36s | %7s | %8s %-5s | %8s %-5s\n", "fichier", "vrai", "nous", "", "aubio", "");
    int ours_right = 0, aubio_right = 0;
    for (const auto& p : pieces) {
        const double ours = ostravel::beat::detect_beats(p.path.string()).bpm;
        const double theirs = aubio_tempo(p.path);
        const std::string v_ours = verdict(ours, p.tempo), v_aubio = verdict(theirs, p.tempo);
        ours_right += v_ours == "ok";
        aubio_right += v_aubio == "ok";
        std::printf("%-36s | %7.2f | %8.2f %-5s | %8.2f %-5s\n", p.name.c_str(), p.tempo, ours, v_ours.c_str(), theirs,
                    v_aubio.c_str());
    }
    std::printf("\njustes (à 4 %% près, au bon niveau métrique) : nous %d/%zu, aubio %d/%zu\n", ours_right,
                pieces.size(), aubio_right, pieces.size());
    return 0;
}
