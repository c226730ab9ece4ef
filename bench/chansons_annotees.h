#pragma once
// The songs of Debian's fretsonfire-songs-sectoid as annotated music: each song's backing and
// guitar mixed to one WAV, with the MIDI chart made for that audio (`chart_midi.h`).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tests/support/chart_midi.h"
#include "media_genere.h"

namespace vireline::bench {

inline constexpr const char* CHANSONS_SECTOID = "/usr/share/games/fretsonfire/data/songs/sectoid";

struct ChansonAnnotee {
    std::string nom;
    std::filesystem::path mix;  // mono 22.05 kHz WAV
    test::ChartMidi chart;
};

// Every song of the package with its chart, mixed into `dossier` once; empty (and said) when the
// package is not installed.
inline std::vector<ChansonAnnotee> chansons_annotees(const std::filesystem::path& dossier) {
    namespace fs = std::filesystem;
    std::vector<ChansonAnnotee> chansons;
    if (!fs::is_directory(CHANSONS_SECTOID)) {
        std::printf(
            "%s absent : installer les paquets de scripts/paquets-bench.txt (apt-get install -y "
            "fretsonfire-songs-sectoid)\n\n",
            CHANSONS_SECTOID);
        return chansons;
    }
    std::vector<fs::path> dossiers;
    for (const auto& entry : fs::directory_iterator(CHANSONS_SECTOID)) dossiers.push_back(entry.path());
    std::sort(dossiers.begin(), dossiers.end());
    for (const fs::path& song : dossiers) {
        if (!fs::exists(song / "notes.mid") || !fs::exists(song / "song.ogg")) continue;
        const fs::path mix = dossier / (song.filename().string() + ".wav");
        std::vector<std::string> args = {"-i", (song / "song.ogg").string()};
        if (fs::exists(song / "guitar.ogg")) {
            args.insert(args.end(),
                        {"-i", (song / "guitar.ogg").string(), "-filter_complex", "amix=inputs=2:normalize=0"});
        }
        args.insert(args.end(), {"-ac", "1", "-ar", "22050", "-c:a", "pcm_s16le"});
        if (auto erreur = generer_media(args, mix)) throw std::runtime_error("ffmpeg a échoué pour " + mix.string());
        chansons.push_back({song.filename().string(), mix, test::lire_chart(song / "notes.mid")});
    }
    return chansons;
}

}  // namespace vireline::bench
