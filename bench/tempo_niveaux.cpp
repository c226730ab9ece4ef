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
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tests/support/musique_synthetique.h"
#include "ostravel/beat/detect.h"
#include "ostravel/fondation/ffmpeg.h"

namespace fs = std::filesystem;
using namespace vireline;

namespace {

constexpr const char* SONGS = "/usr/share/games/fretsonfire/data/songs/sectoid";

// The tempo that lasts longest in a standard MIDI file (set-tempo meta events, 0xFF 0x51).
double midi_tempo(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto be = [&](std::size_t at, int bytes) {
        unsigned long v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | d.at(at + i);
        return v;
    };
    if (d.size() < 14 || std::string(d.begin(), d.begin() + 4) != "MThd") throw std::runtime_error("pas un MIDI");
    const unsigned long tracks = be(10, 2);
    std::map<unsigned long, double> tempo_at_tick;  // tick -> BPM
    std::size_t pos = 8 + be(4, 4);
    unsigned long last_tick = 0;
    for (unsigned long t = 0; t < tracks && pos + 8 <= d.size(); ++t) {
        const std::size_t end = pos + 8 + be(pos + 4, 4);
        std::size_t p = pos + 8;
        unsigned long tick = 0;
        unsigned char status = 0;
        auto vlq = [&] {
            unsigned long v = 0;
            unsigned char b = 0;
            do {
                b = d.at(p++);
                v = (v << 7) | (b & 0x7F);
            } while (b & 0x80);
            return v;
        };
        while (p < end) {
            tick += vlq();
            const unsigned char s = d.at(p);
            if (s == 0xFF) {
                const unsigned char type = d.at(p + 1);
                p += 2;
                const unsigned long length = vlq();
                if (type == 0x51 && length == 3) tempo_at_tick[tick] = 60e6 / static_cast<double>(be(p, 3));
                p += length;
            } else if (s == 0xF0 || s == 0xF7) {
                ++p;
                p += vlq();
            } else {
                if (s & 0x80) {
                    status = s;
                    ++p;
                }
                const int high = status >> 4;
                p += (high == 0xC || high == 0xD) ? 1 : 2;
            }
        }
        last_tick = std::max(last_tick, tick);
        pos = end;
    }
    if (tempo_at_tick.empty()) return 120.0;  // the MIDI default
    std::map<double, unsigned long> ticks_per_tempo;
    for (auto it = tempo_at_tick.begin(); it != tempo_at_tick.end(); ++it) {
        const auto next = std::next(it);
        const unsigned long until = next == tempo_at_tick.end() ? std::max(last_tick, it->first + 1) : next->first;
        ticks_per_tempo[it->second] += until - it->first;
    }
    double best = 0.0;
    unsigned long most = 0;
    for (const auto& [bpm, ticks] : ticks_per_tempo) {
        if (ticks > most) {
            most = ticks;
            best = bpm;
        }
    }
    return best;
}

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

    if (fs::is_directory(SONGS)) {
        for (const auto& entry : fs::directory_iterator(SONGS)) {
            const fs::path song = entry.path();
            if (!fs::exists(song / "notes.mid") || !fs::exists(song / "song.ogg")) continue;
            const fs::path mix = dir / (song.filename().string() + ".wav");
            if (!fs::exists(mix)) {
                std::vector<std::string> args = {"-i", (song / "song.ogg").string()};
                if (fs::exists(song / "guitar.ogg")) {
                    args.insert(args.end(),
                                {"-i", (song / "guitar.ogg").string(), "-filter_complex", "amix=inputs=2:normalize=0"});
                }
                args.insert(args.end(), {"-ac", "1", "-ar", "22050", "-c:a", "pcm_s16le"});
                ffmpeg(args, mix);
            }
            pieces.push_back({song.filename().string() + " (sectoid)", mix, midi_tempo(song / "notes.mid")});
        }
    } else {
        std::printf(
            "%s absent : installer les paquets de scripts/paquets-bench.txt (apt-get install -y "
            "fretsonfire-songs-sectoid)\n\n",
            SONGS);
    }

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
