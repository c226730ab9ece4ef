// Synchronisation accuracy on real sound: pairs of recordings of the same sound with a known
// offset, the second re-recorded as another camera would (other start, other gain, room noise,
// a small clock drift, band-limited; one stamped with a start timecode). Sources: the real music
// and speech of the shared data, the songs of Debian's fretsonfire-songs-sectoid, and a generated
// periodic kick (a steady kick under a slow, regular level change), whose envelope fits several
// offsets.
//
//   bench_sync_precision [media folder]
//
// Per case: ours (`sync_files`, the product's entry point) and a plain cross-correlation of the
// waveforms (Pearson at every lag, the highest taken) as the baseline: aubio has no sync tool.
// Verdicts: ok within 20 ms (half a frame at 25 fps), ambiguous when ours says so, wrong
// otherwise; the baseline has no confidence, so it is ok or wrong. Not a timed test: it prints,
// and exits 1 when ours is ever confidently wrong.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/musique_synthetique.h"
#include "media_genere.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/multicam/sections.h"
#include "ostravel/multicam/sync.h"

namespace fs = std::filesystem;
using namespace vireline;
using ostravel::fondation::decimales;

namespace {

constexpr const char* SONGS = "/usr/share/games/fretsonfire/data/songs/sectoid";
constexpr double TOLERANCE_S = 0.020;

bool ffmpeg(const std::vector<std::string>& args, const fs::path& output) {
    if (const auto erreur = vireline::bench::generer_media(args, output)) {
        std::fprintf(stderr, "ffmpeg a échoué pour %s : %s\n", output.c_str(), erreur->c_str());
        return false;
    }
    return true;
}

struct Case {
    std::string name;
    fs::path reference;
    fs::path camera;
    double truth_s;         // where the camera's first sample falls on the reference
    bool periodic = false;  // several offsets fit: ambiguous is the honest answer
};

bool re_record(const fs::path& source, const fs::path& camera, double start_s, double length_s, double gain_db,
               double drift_ppm, const std::string& timecode = {}) {
    return ffmpeg(test::arguments_reenregistrement(source.string(), start_s, length_s, gain_db, drift_ppm, timecode),
                  camera);
}

// The plain baseline: the lag where the waveforms correlate best.
double plain_cross_correlation(const std::vector<float>& reference, const std::vector<float>& camera) {
    const std::vector<double> r(reference.begin(), reference.end()), c(camera.begin(), camera.end());
    const long min_overlap = static_cast<long>(0.8 * static_cast<double>(std::min(r.size(), c.size())));
    const auto coefficients = ostravel::multicam::lag_correlations(r, c, std::max(min_overlap, 2L));
    const auto peak = std::max_element(coefficients.begin(), coefficients.end()) - coefficients.begin();
    return static_cast<double>(peak - (static_cast<long>(c.size()) - 1)) / ostravel::multicam::SAMPLE_RATE;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vireline_bench_sync";
    fs::create_directories(dir);
    const fs::path shared = fs::path(VIRELINE_SHARED_DIR) / "realdata";
    std::vector<Case> cases;

    // Real speech: the camera starts later, then earlier than the reference.
    const fs::path jfk = shared / "speech" / "whisper_jfk.flac";
    if (fs::exists(jfk)) {
        if (re_record(jfk, dir / "jfk_camera_apres.wav", 1.73, 9.0, -8.0, 80.0))
            cases.push_back({"parole JFK (+1,73 s)", jfk, dir / "jfk_camera_apres.wav", 1.73});
        if (re_record(jfk, dir / "jfk_camera_avant.wav", -1.2, 12.0, 5.0, -60.0))
            cases.push_back({"parole JFK (-1,20 s)", jfk, dir / "jfk_camera_avant.wav", -1.2});
    }
    const fs::path libri = shared / "speech" / "librivox" / "sense_and_sensibility_01_austen_64kb-0870.wav";
    if (fs::exists(libri) && re_record(libri, dir / "librivox_camera.wav", 0.85, 6.0, -4.0, 100.0)) {
        cases.push_back({"parole LibriVox (+0,85 s)", libri, dir / "librivox_camera.wav", 0.85});
    }
    // The real hip-hop loop played four times: the same bar every 5.28 s.
    const fs::path loop = shared / "audio" / "essentia_hiphop_TBPM92.mp3";
    if (fs::exists(loop) &&
        ffmpeg({"-stream_loop", "3", "-i", loop.string(), "-ac", "1", "-c:a", "pcm_s16le"}, dir / "boucle_x4.wav") &&
        re_record(dir / "boucle_x4.wav", dir / "boucle_camera.wav", 2.35, 12.0, -6.0, 50.0)) {
        cases.push_back({"boucle hip-hop x4 (+2,35 s)", dir / "boucle_x4.wav", dir / "boucle_camera.wav", 2.35, true});
    }
    // The development-set songs: backing and guitar mixed, 90 s as the reference.
    const double song_offsets[] = {23.47, -3.61, 41.02, 7.77};
    const double song_gains[] = {-9.0, 4.0, -14.0, 0.0};
    std::size_t song_index = 0;
    if (fs::is_directory(SONGS)) {
        std::vector<fs::path> songs;
        for (const auto& e : fs::directory_iterator(SONGS))
            if (e.is_directory()) songs.push_back(e.path());
        std::sort(songs.begin(), songs.end());
        for (const auto& song : songs) {
            const std::string stem = "chanson_" + std::to_string(song_index);
            const fs::path mixed = dir / (stem + ".wav");
            if (!ffmpeg({"-i", (song / "song.ogg").string(), "-i", (song / "guitar.ogg").string(), "-filter_complex",
                         "amix=inputs=2:normalize=0,aformat=channel_layouts=mono", "-t", "90", "-c:a", "pcm_s16le"},
                        mixed))
                continue;
            const double offset = song_offsets[song_index % 4];
            // The last song's camera carries a picture stamped 10:00:00:00.
            const bool stamped = song_index == 3;
            const fs::path camera = dir / (stem + (stamped ? "_camera.mov" : "_camera.wav"));
            if (re_record(mixed, camera, offset, 40.0, song_gains[song_index % 4], 120.0,
                          stamped ? "10:00:00:00" : "")) {
                cases.push_back({song.filename().string() + (stamped ? " (TC 10:00:00:00)" : "") + " (" +
                                     decimales(offset, 2) + " s)",
                                 mixed, camera, offset});
            }
            ++song_index;
        }
    } else {
        std::printf("chansons absentes (paquet fretsonfire-songs-sectoid, voir scripts/paquets-bench.txt)\n");
    }
    // The periodic kick: 120 BPM, every kick alike, the level rising and falling every 8 s.
    const std::string kick =
        "(0.6+0.35*sin(2*PI*t/8))*sin(2*PI*(55*mod(t,0.5)+3*(1-exp(-40*mod(t,0.5)))))*"
        "exp(-9*mod(t,0.5))";
    if (ffmpeg({"-f", "lavfi", "-i", "aevalsrc='" + kick + "':s=48000:d=60", "-c:a", "pcm_s16le"},
               dir / "kick_periodique.wav") &&
        re_record(dir / "kick_periodique.wav", dir / "kick_periodique_camera.wav", 2.35, 30.0, -3.0, 40.0)) {
        cases.push_back(
            {"kick périodique (+2,35 s)", dir / "kick_periodique.wav", dir / "kick_periodique_camera.wav", 2.35, true});
    }

    std::printf("%-40s %9s | %9s %8s %6s %-9s | %9s %8s %-6s\n", "cas", "vrai (s)", "nous (s)", "err(ms)", "score",
                "verdict", "xcorr (s)", "err(ms)", "verdict");
    int ours_ok = 0, ours_ambiguous = 0, ours_wrong = 0, plain_ok = 0;
    for (const auto& c : cases) {
        const auto set = ostravel::multicam::sync_files(c.reference.string(), {c.camera.string()});
        const auto found = set.results.find(c.camera.string());
        if (found == set.results.end()) {
            std::printf("%-40s échec : %s\n", c.name.c_str(),
                        set.failures.count(c.camera.string()) ? set.failures.at(c.camera.string()).c_str() : "?");
            ++ours_wrong;
            continue;
        }
        const auto& r = found->second;
        const double error_ms = (r.offset - c.truth_s) * 1000.0;
        const bool right = std::abs(error_ms) <= TOLERANCE_S * 1000.0;
        const char* verdict = right ? (r.ambiguous() ? "ok/ambigu" : "ok") : r.ambiguous() ? "ambigu" : "FAUX";
        if (right) ++ours_ok;
        else if (r.ambiguous()) ++ours_ambiguous;
        else ++ours_wrong;

        const double plain = plain_cross_correlation(ostravel::multicam::decode_mono(c.reference.string()),
                                                     ostravel::multicam::decode_mono(c.camera.string()));
        const double plain_error_ms = (plain - c.truth_s) * 1000.0;
        const bool plain_right = std::abs(plain_error_ms) <= TOLERANCE_S * 1000.0;
        if (plain_right) ++plain_ok;
        std::printf("%-40s %9.3f | %9.3f %8.1f %6.2f %-9s | %9.3f %8.1f %-6s%s\n", c.name.c_str(), c.truth_s, r.offset,
                    error_ms, r.score, verdict, plain, plain_error_ms, plain_right ? "ok" : "faux",
                    c.periodic ? "  (périodique : ambigu ou juste attendu)" : "");
        if (r.ambiguous()) {
            std::printf("%-40s %9s   ambigu : autre décalage %.3f s (score %.2f)%s\n", "", "", r.runner_up_offset,
                        r.runner_up_score, right ? ", le premier est juste" : "");
        }
    }
    std::printf(
        "\nnous : %d juste(s), %d ambigu(s), %d faux sur %zu ; corrélation simple : %d juste(s) sur %zu "
        "(aubio n'a pas d'outil de synchronisation)\n",
        ours_ok, ours_ambiguous, ours_wrong, cases.size(), plain_ok, cases.size());
    return ours_wrong == 0 ? 0 : 1;
}
