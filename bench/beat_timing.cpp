// How early or late each detected beat falls against the true kick, ours against Debian's aubio
// (`aubio beat`) on the same files: generated drum patterns at several tempos, their first beat at
// several offsets within the analysis hop so that every phase of the kick against the frames is met.
//
//   bench_beat_timing [media folder]
//
// Per file: the beats matched within 70 ms, the mean signed error (negative = early), the mean
// and the largest absolute error, in milliseconds. Not a timed test: it prints.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/support/musique_synthetique.h"
#include "ostravel/beat/detect.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"

namespace fs = std::filesystem;
using namespace vireline;

namespace {

// The two mean fields hold running sums until errors() divides them. The totals kept in main use
// only `matched`, `truth` and `max_abs_ms`.
struct Errors {
    std::size_t matched = 0;
    std::size_t truth = 0;
    double mean_signed_ms = 0.0;
    double mean_abs_ms = 0.0;
    double max_abs_ms = 0.0;
    std::vector<double> beyond_one_hop;  // true beat times whose error passes one hop (11.6 ms)
};

// Each true beat against the nearest detected one, kept when within 70 ms.
Errors errors(const std::vector<double>& detected, const std::vector<double>& truth) {
    Errors e;
    e.truth = truth.size();
    for (double t : truth) {
        // `best` keeps the sign of detected minus true: a beat found at 0.240 s for a true 0.250 s
        // gives -0.010, printed as -10.0 ms, early. The huge start value means that with nothing
        // detected, the true beat falls through the 70 ms test as unmatched.
        double best = 1e9;
        for (double d : detected) {
            if (std::abs(d - t) < std::abs(best)) best = d - t;
        }
        // An unmatched beat counts in `truth` but adds to no error, so the means must be read
        // beside the matched count. Even at 174 BPM beats are 60 / 174 = 0.345 s apart, so the 70
        // ms windows around neighbouring beats do not overlap and one detection cannot serve two.
        if (std::abs(best) > 0.07) continue;
        ++e.matched;
        e.mean_signed_ms += best * 1000.0;
        e.mean_abs_ms += std::abs(best) * 1000.0;
        e.max_abs_ms = std::max(e.max_abs_ms, std::abs(best) * 1000.0);
        // 256 samples at 22050 Hz last 11.6 ms: an error of 12 ms is listed, one of 11 ms is not.
        // The time stored is that of the true beat, to find the place in the file.
        if (std::abs(best) > 256.0 / 22050.0) e.beyond_one_hop.push_back(t);
    }
    // With no match the means stay at 0.0, which avoids dividing by zero; the 0 in the matched
    // column tells this from a perfect score.
    if (e.matched > 0) {
        e.mean_signed_ms /= static_cast<double>(e.matched);
        e.mean_abs_ms /= static_cast<double>(e.matched);
    }
    return e;
}

// Reads the output as numbers separated by blanks, stopping at the first text that is not a number
// and keeping those already read: "0.255\n0.755\n" gives 0.255 and 0.755.
std::vector<double> aubio_beats(const fs::path& path) {
    const auto run = ostravel::fondation::run({"aubio", "beat", path.string()});
    std::vector<double> beats;
    // A view into `run`, which must stay alive for the whole loop.
    std::string_view text = run.stdout_text;
    while (!text.empty()) {
        // from_chars does not skip leading blanks, so they are removed before each number.
        const auto start = text.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        double t = 0.0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), t);
        if (ec != std::errc()) break;
        beats.push_back(t);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
    return beats;
}

void print_row(const std::string& name, const char* who, const Errors& e) {
    std::printf("%-28s %-6s %3zu/%-3zu %+8.1f %8.1f %8.1f\n", name.c_str(), who, e.matched, e.truth, e.mean_signed_ms,
                e.mean_abs_ms, e.max_abs_ms);
    if (e.beyond_one_hop.empty()) return;
    // 36 spaces match the name and tool columns with their separators (28 + 1 + 6 + 1), so the
    // list starts under the matched count.
    std::printf("%36s au-delà d'un pas (11,6 ms) :", "");
    for (double t : e.beyond_one_hop) std::printf(" %.3f s", t);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vireline_bench_calage";
    fs::create_directories(dir);
    // Tried once, so that a missing aubio drops its rows and its total instead of showing as zero
    // beats found.
    const bool with_aubio = ostravel::fondation::run({"aubio", "--help"}).returncode == 0;

    std::printf("%-28s %-6s %7s %8s %8s %8s\n", "fichier", "qui", "temps", "moy(ms)", "|moy|", "|max|");
    Errors ours_all, aubio_all;
    double ours_abs_sum = 0.0, aubio_abs_sum = 0.0;
    for (double bpm : {90.0, 120.0, 128.0, 174.0}) {
        // In hops of 256 / 22050 s these offsets are about 21.53, 21.85, 22.23 and 22.56, so the
        // first kick falls at different points within a hop. The tempo shifts it further: at 120
        // BPM a beat lasts 43.07 hops, moving the phase by 0.07 each time.
        for (double first_s : {0.25, 0.2537, 0.2581, 0.2619}) {
            test::MotifBatterie m;
            m.bpm = bpm;
            m.duree_s = 20.0;
            m.premier_temps_s = first_s;
            // Four decimals keep the names apart; with two, 0.2537 would become 0.25 and reuse the
            // first file. The length is not in the name, so a change of `duree_s` needs an emptied
            // folder.
            m.nom = "kick_" + ostravel::fondation::decimales(bpm, 0) + "_" + ostravel::fondation::decimales(first_s, 4);
            const fs::path path = dir / (m.nom + ".wav");
            if (!fs::exists(path)) {
                std::vector<std::string> command = {ostravel::fondation::find_tool("ffmpeg"), "-y", "-hide_banner",
                                                    "-loglevel", "error"};
                const auto args = m.arguments_ffmpeg();
                command.insert(command.end(), args.begin(), args.end());
                command.push_back(path.string());
                if (ostravel::fondation::run(command).returncode != 0) {
                    std::fprintf(stderr, "génération impossible : %s\n", m.nom.c_str());
                    return 2;
                }
            }
            // The true times come from the pattern's parameters, not from the audio, so they also
            // hold for a file kept from an earlier run.
            const auto truth = m.temps_vrais();
            const Errors ours = errors(ostravel::beat::detect_beats(path.string()).beat_times, truth);
            print_row(m.nom, "nous", ours);
            ours_all.matched += ours.matched;
            ours_all.truth += ours.truth;
            // Multiplying the mean by its count gives back the file's sum, so the final mean
            // weighs each matched beat equally. For 40 beats at 5 ms and 10 at 10 ms it is 300 /
            // 50 = 6 ms, not 7.5.
            ours_abs_sum += ours.mean_abs_ms * static_cast<double>(ours.matched);
            ours_all.max_abs_ms = std::max(ours_all.max_abs_ms, ours.max_abs_ms);
            if (with_aubio) {
                const Errors a = errors(aubio_beats(path), truth);
                print_row(m.nom, "aubio", a);
                aubio_all.matched += a.matched;
                aubio_all.truth += a.truth;
                aubio_abs_sum += a.mean_abs_ms * static_cast<double>(a.matched);
                aubio_all.max_abs_ms = std::max(aubio_all.max_abs_ms, a.max_abs_ms);
            }
        }
    }
    std::printf("\nnous  : %zu/%zu temps, |erreur| moyenne %.1f ms, max %.1f ms\n", ours_all.matched, ours_all.truth,
                ours_all.matched ? ours_abs_sum / static_cast<double>(ours_all.matched) : 0.0, ours_all.max_abs_ms);
    if (with_aubio) {
        std::printf("aubio : %zu/%zu temps, |erreur| moyenne %.1f ms, max %.1f ms\n", aubio_all.matched,
                    aubio_all.truth, aubio_all.matched ? aubio_abs_sum / static_cast<double>(aubio_all.matched) : 0.0,
                    aubio_all.max_abs_ms);
    } else {
        std::printf("aubio absent (paquet aubio-tools) : colonne omise\n");
    }
    // The status does not depend on the errors measured; only a failed generation returns 2.
    return 0;
}
