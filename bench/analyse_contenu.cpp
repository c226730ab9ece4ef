// The analysis of a folder with the content reading (Linux reader on the stand-in models of
// ../shared/models) against the scoring commands alone, in the same run: generated 1080p clips
// and one 4K HEVC clip of 60 s, 2 workers. Also, clip by clip, what the content reading adds to
// the scoring, the same reading with one ffmpeg grab per frame (the former way), and the peak
// memory of each worker process.
//
//   bench_analyse_contenu [clips_1080p=3] [seconds_1080p=10] [models=<checkout>/../shared/models]
//
// Targets: analysis with content ÷ scoring commands alone ≤ 1.5; content reading per clip ÷
// scoring per clip ≤ 0.5.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "derush/analyse.h"
#include "derush/travailleur.h"
#include "media_genere.h"
#include "ostravel/beat/media_info.h"
#include "ostravel/beat/shot_quality.h"
#include "ostravel/contenu/contenu.h"
#include "ostravel/contenu/contenu_flux.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/modeles/modeles.h"
#include "ostravel/vision/moteur.h"

namespace fs = std::filesystem;
using namespace vireline;
namespace contenu = ostravel::contenu;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double chrono(const std::function<void()>& job) {
    auto t0 = std::chrono::steady_clock::now();
    job();
    return seconds_since(t0);
}

// Runs `job` on every clip, `parallel` at a time; returns the wall time.
double in_parallel(const std::vector<std::string>& clips, int parallel,
                   const std::function<void(const std::string&)>& job) {
    std::atomic<size_t> next{0};
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < parallel; ++i) {
        threads.emplace_back([&] {
            for (size_t k; (k = next++) < clips.size();) job(clips[k]);
        });
    }
    for (auto& t : threads) t.join();
    return seconds_since(t0);
}

fs::path make_clip(const fs::path& dir, const std::string& name, const std::vector<std::string>& args) {
    const fs::path clip = dir / name;
    if (fs::exists(clip)) return clip;
    std::fprintf(stderr, "génération de %s\n", clip.c_str());
    if (const auto erreur = vireline::bench::generer_media(args, clip)) throw std::runtime_error(*erreur);
    return clip;
}

std::vector<std::string> make_clips(const fs::path& dir, int count, int seconds) {
    fs::create_directories(dir);
    std::vector<std::string> clips;
    const char* sources[] = {"testsrc2", "mandelbrot", "testsrc"};
    for (int i = 0; i < count; ++i) {
        const std::string src = std::string(sources[i % 3]) + "=size=1920x1080:rate=25";
        clips.push_back(
            make_clip(dir, "clip" + std::to_string(i) + "_" + std::to_string(seconds) + "s.mp4",
                      {"-f", "lavfi", "-i", src, "-t", std::to_string(seconds), "-vf",
                       "noise=alls=12:allf=t,format=yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "23"})
                .string());
    }
    // 4 s encoded (one key frame each 4 s), then repeated by stream copy up to 60 s: the decode
    // costs what a 60 s 4K HEVC rush costs, the encode a fifteenth (minutes instead of an hour on 2 cores).
    const fs::path piece = make_clip(dir, "uhd_hevc_4s.mp4",
                                     {"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=25", "-t", "4", "-vf",
                                      "noise=alls=12:allf=t", "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                      "log-level=error", "-pix_fmt", "yuv420p", "-tag:v", "hvc1"});
    clips.push_back(make_clip(dir, "uhd_hevc_60s.mp4",
                              {"-stream_loop", "-1", "-i", piece.string(), "-t", "60", "-c", "copy", "-tag:v", "hvc1"})
                        .string());
    return clips;
}

// A model cache of the stand-in models, for this process and the workers it starts.
void install_models(const fs::path& models, const fs::path& support) {
    const fs::path cache = support / "vireline" / ostravel::modeles::DOSSIER_MODELES;
    fs::create_directories(cache);
    const std::pair<const char*, const char*> files[] = {{"yunet_2023mar.onnx", "yunet.onnx"},
                                                         {"mobilefacenet_opset10.onnx", "mobilefacenet.onnx"},
                                                         {"yolox_nano.onnx", "yolox_nano.onnx"}};
    for (const auto& [from, to] : files) {
        std::error_code ec;
        fs::remove(cache / to, ec);
        fs::create_symlink(fs::absolute(models / from), cache / to);
    }
    ::setenv("XDG_DATA_HOME", support.c_str(), 1);
    ::setenv(ostravel::modeles::VARIABLE_JEU, "substituts", 1);
    ::setenv(ostravel::modeles::VARIABLE_ADRESSE, "https://127.0.0.1:9/", 1);
}

// A /proc file of a process, or "" when it ended meanwhile (reading then fails with ESRCH,
// which the stream library reports by throwing).
std::string proc_file(pid_t pid, const char* name) {
    try {
        std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return "";
    }
}

long status_kb(pid_t pid, const char* key) {
    std::istringstream in(proc_file(pid, "status"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    }
    return -1;
}

pid_t parent_of(pid_t pid) {
    const std::string stat = proc_file(pid, "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t ppid = -1;
    rest >> state >> ppid;
    return ppid;
}

// Peak resident memory (VmHWM) of the workers (children of this process) and of their ffmpeg
// children, sampled every 50 ms while it lives.
class MemoryWatch {
public:
    MemoryWatch() : thread_([this] { loop(); }) {}
    ~MemoryWatch() {
        stop_ = true;
        thread_.join();
    }
    std::map<pid_t, long> workers() {
        std::lock_guard lock(mutex_);
        return workers_;
    }
    long ffmpeg_peak() {
        std::lock_guard lock(mutex_);
        return ffmpeg_;
    }

private:
    void loop() {
        const pid_t self = ::getpid();
        while (!stop_) {
            std::map<pid_t, pid_t> parents;
            std::error_code ec;
            for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (name.find_first_not_of("0123456789") != std::string::npos) continue;
                const pid_t pid = std::atoi(name.c_str());
                parents[pid] = parent_of(pid);
            }
            std::lock_guard lock(mutex_);
            for (const auto& [pid, ppid] : parents) {
                if (ppid == self) {
                    workers_[pid] = std::max(workers_[pid], status_kb(pid, "VmHWM:"));
                } else if (parents.count(ppid) && parents[ppid] == self) {
                    ffmpeg_ = std::max(ffmpeg_, status_kb(pid, "VmHWM:"));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::map<pid_t, long> workers_;
    long ffmpeg_ = 0;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    if (auto status = derush::travailleur_si_demande(argc, argv)) return *status;
    const int count = argc > 1 ? std::atoi(argv[1]) : 3;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const fs::path models = argc > 3 ? fs::path(argv[3]) : fs::path(VIRELINE_SHARED_DIR) / "models";
    const fs::path dir = fs::temp_directory_path() / "vireline_bench_analyse_contenu";
    const auto clips = make_clips(dir, count, seconds);
    install_models(models, dir / "support");
    const auto lecteur = ostravel::vision::lecteur_requis();  // loads the models in this process
    const std::string ffmpeg = ostravel::fondation::find_tool("ffmpeg");
    const std::string ffprobe = ostravel::fondation::find_tool("ffprobe");
    const ostravel::fondation::config::BeatSettings settings;

    in_parallel(clips, 2, [&](const std::string& c) { ostravel::fondation::run({"cat", c}); });  // page cache

    auto scoring_commands = [&](const std::string& clip) {
        std::vector<std::string> probe = {ffprobe};
        for (auto& a : ostravel::beat::duration_probe_arguments(clip)) probe.push_back(a);
        ostravel::fondation::run(probe);
        std::vector<std::string> score = {ffmpeg};
        for (auto& a : ostravel::beat::scoring_arguments(clip, settings)) score.push_back(a);
        ostravel::fondation::run(score);
    };

    // The whole folder: analysis with content (2 workers, this program serving as its own
    // workers, which inherit the model cache) against the scoring commands, 2 at a time.
    const double t_commands = in_parallel(clips, 2, scoring_commands);
    std::map<pid_t, long> peaks;
    long ffmpeg_peak = 0;
    double t_analysis = 0;
    {
        MemoryWatch watch;
        std::ostringstream console;
        derush::OptionsAnalyse options;
        options.console = &console;
        auto t0 = std::chrono::steady_clock::now();
        auto rows = derush::analyze_all(clips, 2, {}, options);
        t_analysis = seconds_since(t0);
        for (const auto& r : rows) {
            if (!r.error.empty() || r.contenu_erreur) {
                std::fprintf(stderr, "erreur : %s %s %s\n", r.path.c_str(), r.error.c_str(),
                             r.contenu_erreur.value_or("").c_str());
            }
            if (!r.etiquettes && !r.empreinte) std::fprintf(stderr, "sans contenu : %s\n", r.path.c_str());
        }
        peaks = watch.workers();
        ffmpeg_peak = watch.ffmpeg_peak();
    }

    std::printf("dossier : %d clips 1080p de %d s + 1 clip 4K HEVC de 60 s, 2 travailleurs, modèles de substitution\n",
                count, seconds);
    std::printf("analyse avec contenu     %8.2f s\n", t_analysis);
    std::printf("notation seule           %8.2f s   ratio analyse/notation = %.2f (cible <= 1.5)\n", t_commands,
                t_analysis / t_commands);
    for (const auto& [pid, kb] : peaks) std::printf("travailleur %d : pic mémoire %.1f Mo\n", pid, kb / 1024.0);
    std::printf("ffmpeg des travailleurs : pic mémoire %.1f Mo\n", ffmpeg_peak / 1024.0);

    // Clip by clip, in this process: scoring alone; the same decode handing over the frames;
    // the reading on those frames; and the reading grabbing each frame itself.
    std::printf("\n%-22s %9s %9s %9s %9s %8s %10s %8s\n", "clip", "notation", "passe", "lecture", "contenu", "ratio",
                "image/img", "ratio");
    for (const std::string& clip : clips) {
        const double duree = ostravel::beat::probe_duration(clip);
        const double t_score = chrono([&] { ostravel::beat::analyze_clip(clip, settings); });
        contenu::ImagesSaisies images;
        contenu::PlageImages plage{0.0, duree};
        const double t_pass = chrono([&] {
            const contenu::TempsFlux temps = contenu::temps_flux(clip);
            plage = contenu::plage_images(temps, duree);
            const auto instants = contenu::instants_de_lecture(plage);
            std::vector<std::int64_t> seuils;
            for (double t : instants) seuils.push_back(contenu::premier_pts(t, temps));
            std::vector<std::string> command = {ffmpeg};
            for (auto& a : ostravel::beat::scoring_arguments_with_branch(
                     clip, settings, contenu::branche_images(seuils), contenu::sortie_images())) {
                command.push_back(a);
            }
            const auto r = ostravel::fondation::run(command);
            images = contenu::associer(instants, temps, r.stdout_text, r.stderr_text);
        });
        const double t_reading = chrono([&] { contenu::analyser(clip, plage, *lecteur, &images); });
        const double t_former = chrono([&] { contenu::analyser(clip, plage, *lecteur); });
        const double t_content = std::max(0.0, t_pass - t_score) + t_reading;
        std::printf("%-22s %8.2fs %8.2fs %8.2fs %8.2fs %8.2f %9.2fs %8.2f\n", fs::path(clip).filename().c_str(),
                    t_score, t_pass, t_reading, t_content, t_content / t_score, t_former, t_former / t_score);
        std::printf("%-22s images gardées %zu (%.0f Ko)\n", "", images.taille(), images.octets() / 1024.0);
    }
    std::printf(
        "\nnotation = la commande de notation seule ; passe = la même avec les images du contenu ;\n"
        "lecture = lecture du contenu sur ces images (métadonnées et modèles) ;\n"
        "contenu = (passe - notation) + lecture, ratio = contenu / notation (cible <= 0.5) ;\n"
        "image/img = lecture d'avant (une saisie ffmpeg par image), ratio = image/img / notation.\n");
    return 0;
}
