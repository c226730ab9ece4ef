// `vireline --transcrire` on one minute of real speech, against whisper.cpp's own command-line
// program (built here from the same checked source) on the same file with the same models and
// the same work: the test recognition model, the Silero voice-activity model, the same number
// of threads, English given, greedy decoding, word times asked for (the CLI's full JSON output
// needs them, as our sentences do), results written out.
//
//   bench_transcrire [work folder]
//
// The minute is made at bench time from the recordings of realdata/speech, put end to end and
// looped, as a 16 kHz mono WAV: the CLI reads only that kind of file, so both sides get it and
// neither pays a conversion. Target: ratio at most 1.1. Rounds alternate the two; the fastest of
// each is kept, and the machine's load average is printed beside the figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "charge_machine.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/parole/modeles_parole.h"

namespace fs = std::filesystem;
using namespace vireline;
namespace fondation = vireline::ostravel::fondation;

namespace {

constexpr double DURATION_S = 60.0;
constexpr int ROUNDS = 3;

const fs::path SHARED = VIRELINE_SHARED_DIR;
const fs::path SPEECH = SHARED / "realdata" / "speech";
const fs::path MODEL = SHARED / "models" / "for-tests-ggml-tiny.bin";
const fs::path VAD_MODEL = SHARED / "models" / "for-tests-silero-v6.2.0-ggml.bin";

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

[[noreturn]] void fail(const std::string& what, const fondation::RunResult& r) {
    std::fprintf(stderr, "%s a échoué (code %d) : %s\n", what.c_str(), r.returncode, r.stderr_text.c_str());
    std::exit(1);
}

// Every recording of the speech folder once, end to end, then looped to one minute.
fs::path one_minute_of_speech(const fs::path& dir) {
    const fs::path out = dir / "parole_60s_16k.wav";
    if (fs::exists(out)) return out;
    std::vector<fs::path> sources;
    for (const auto& e : fs::directory_iterator(SPEECH / "librivox"))
        if (e.path().extension() == ".wav") sources.push_back(e.path());
    std::sort(sources.begin(), sources.end());
    sources.push_back(SPEECH / "sr_english.wav");
    sources.push_back(SPEECH / "whisper_jfk.flac");
    std::vector<std::string> cmd = {fondation::find_tool("ffmpeg"), "-y", "-hide_banner", "-loglevel", "error"};
    std::string graph;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        cmd.insert(cmd.end(), {"-i", sources[i].string()});
        graph += "[" + std::to_string(i) + ":a]aresample=16000,aformat=sample_fmts=s16:channel_layouts=mono[a" +
                 std::to_string(i) + "];";
    }
    for (std::size_t i = 0; i < sources.size(); ++i) graph += "[a" + std::to_string(i) + "]";
    graph += "concat=n=" + std::to_string(sources.size()) + ":v=0:a=1[all]";
    const fs::path once = dir / "parole_une_fois.wav";
    cmd.insert(cmd.end(), {"-filter_complex", graph, "-map", "[all]", once.string()});
    if (auto r = fondation::run(cmd); r.returncode != 0) fail("ffmpeg (mise bout à bout)", r);
    const fs::path part = dir / "parole_60s_16k.part.wav";
    // clang-format off
    const auto r = fondation::run({fondation::find_tool("ffmpeg"), "-y", "-hide_banner", "-loglevel", "error",
                                   "-stream_loop", "-1", "-i", once.string(), "-t", "60", "-ar", "16000", "-ac", "1",
                                   "-c:a", "pcm_s16le", "-f", "wav", part.string()});
    // clang-format on
    if (r.returncode != 0) fail("ffmpeg (boucle d'une minute)", r);
    fs::rename(part, out);
    fs::remove(once);
    return out;
}

// The same count the application's engine uses.
int threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores == 0 ? 4u : cores, 1u, 8u));
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vireline_bench_transcrire";
    fs::create_directories(dir);
    const fs::path sound = one_minute_of_speech(dir);

    // Our side finds the voice model in its models folder, as installed; the recognition model
    // is imposed by path (nothing is downloaded).
    const fs::path data_home = dir / "donnees";
    const fs::path models = data_home / "vireline" / "modeles";
    fs::create_directories(models);
    fs::copy_file(VAD_MODEL, models / ostravel::parole::modele_voix().fichier, fs::copy_options::overwrite_existing);
    fondation::RunOptions ours_env;
    ours_env.extra_env = {{"XDG_DATA_HOME", data_home.string()},
                          {ostravel::parole::VARIABLE_MODELE, MODEL.string()},
                          {ostravel::parole::VARIABLE_ADRESSE, "https://127.0.0.1:9/"}};
    const std::string n_threads = std::to_string(threads());

    double ours_s = 1e9, cli_s = 1e9;
    std::size_t ours_bytes = 0, cli_bytes = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        auto ours = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            const auto r =
                fondation::run({VIRELINE_EXE, "--transcrire", sound.string(), "--langue", "en", "--json"}, ours_env);
            const double s = seconds_since(t0);
            if (r.returncode != 0) fail("vireline --transcrire", r);
            ours_s = std::min(ours_s, s);
            ours_bytes = r.stdout_text.size();
        };
        auto cli = [&] {
            const fs::path out = dir / "whisper_cli";
            const auto t0 = std::chrono::steady_clock::now();
            const auto r =
                fondation::run({WHISPER_CLI, "-m", MODEL.string(), "-f", sound.string(), "-t", n_threads, "-l", "en",
                                "-bs", "1", "--vad", "-vm", VAD_MODEL.string(), "-ojf", "-of", out.string(), "-np"});
            const double s = seconds_since(t0);
            if (r.returncode != 0) fail("whisper-cli", r);
            cli_s = std::min(cli_s, s);
            std::error_code ec;
            cli_bytes = static_cast<std::size_t>(fs::file_size(out.string() + ".json", ec));
        };
        if (round % 2 == 0) {
            ours();
            cli();
        } else {
            cli();
            ours();
        }
    }
    std::printf("1 min de parole réelle (WAV 16 kHz mono), modèle d'essai + Silero, %s fils, meilleur de %d passages\n",
                n_threads.c_str(), ROUNDS);
    std::printf("  whisper-cli (whisper.cpp)   : %.2f s (JSON de %zu octets)\n", cli_s, cli_bytes);
    std::printf("  vireline --transcrire       : %.2f s (JSON de %zu octets)\n", ours_s, ours_bytes);
    std::printf("  rapport : %.2f (cible <= 1.1)\n", ours_s / cli_s);
    std::printf("  charge de la machine : %s\n", charge_machine().c_str());
    return 0;
}
