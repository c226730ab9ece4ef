// The analysis of a folder against the ffmpeg and ffprobe commands it runs, executed bare in
// the same run with the same parallelism, and against a plain decode of the same clips.
//
//   bench_analysis_vs_decode [clips=12] [seconds=10]
//
// Target: the analysis costs at most 1.10 times its own commands run bare.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "derush/analyse.h"
#include "ostravel/beat/media_info.h"
#include "ostravel/beat/shot_quality.h"
#include "ostravel/fondation/ffmpeg.h"

namespace fs = std::filesystem;
using namespace vireline;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs `job` on every clip, `parallel` at a time; returns the wall time.
double two_at_a_time(const std::vector<std::string>& clips, int parallel,
                     const std::function<void(const std::string&)>& job) {
    // The counter hands out clip indexes: each post-increment gives one thread an index no other
    // thread gets. With 12 clips and 2 threads, indexes 0 to 11 are each run once, then each
    // thread draws a number of 12 or more and stops. A thread that gets short clips simply takes
    // more of them. `job` runs on several threads at once, so it must not write to unguarded
    // shared data.
    std::atomic<size_t> next{0};
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < parallel; ++i) {
        threads.emplace_back([&] {
            for (size_t k; (k = next++) < clips.size();) job(clips[k]);
        });
    }
    // The threads hold references to `next`, `clips` and `job`, so they must be joined before this
    // function returns. Joining before the clock is read also makes the time run until the last
    // clip ends.
    for (auto& t : threads) t.join();
    return seconds_since(t0);
}

// Clips stay in the temporary folder and are reused by later runs. The name carries only the index
// and the duration, so after a change to the sources or encoding options the folder must be
// emptied by hand.
std::vector<std::string> make_clips(const fs::path& dir, int count, int seconds) {
    fs::create_directories(dir);
    std::vector<std::string> clips;
    const std::string ffmpeg = ostravel::fondation::find_tool("ffmpeg");
    for (int i = 0; i < count; ++i) {
        fs::path clip = dir / ("clip" + std::to_string(i) + "_" + std::to_string(seconds) + "s.mp4");
        if (!fs::exists(clip)) {
            std::fprintf(stderr, "génération de %s\n", clip.c_str());
            const char* sources[] = {"testsrc2", "mandelbrot", "life=s=1920x1080:mold=10:r=25:ratio=0.1",
                                     "cellauto=s=1920x1080:rule=110"};
            std::string src = sources[i % 4];
            // Only the first two sources still need their size and rate; the other two already
            // carry options after their own "=". For i = 5, 5 % 4 = 1 gives
            // "mandelbrot=size=1920x1080:rate=25"; for i = 6 the life source is used as written.
            if (i % 4 < 2) src += "=size=1920x1080:rate=25";
            // Encoding goes to a side file that is renamed only on success, so an interrupted run
            // leaves nothing under the final name for the existence test to accept. The side name
            // still ends in .mp4 because ffmpeg picks the container from the extension.
            fs::path part = clip;
            part += ".part.mp4";
            // clang-format off
            auto r = ostravel::fondation::run({ffmpeg, "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", src, "-t",
                                    std::to_string(seconds), "-vf", "noise=alls=12:allf=t,format=yuv420p", "-c:v",
                                    "libx264", "-preset", "ultrafast", "-crf", "23", part.string()});
            // clang-format on
            if (r.returncode != 0) throw std::runtime_error(r.stderr_text);
            fs::rename(part, clip);
        }
        clips.push_back(clip.string());
    }
    return clips;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 12;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const fs::path dir = fs::temp_directory_path() / "vireline_bench_analyse";
    auto clips = make_clips(dir, count, seconds);
    const std::string ffmpeg = ostravel::fondation::find_tool("ffmpeg");
    const std::string ffprobe = ostravel::fondation::find_tool("ffprobe");
    const ostravel::fondation::config::BeatSettings settings;

    // Warm the page cache for everyone.
    two_at_a_time(clips, 2, [&](const std::string& c) { ostravel::fondation::run({"cat", c}); });

    // The probe and then the scoring, one after the other for each clip, with arguments built by
    // the library's own functions so that they follow any change made there.
    auto bare_commands = [&](const std::string& clip) {
        std::vector<std::string> probe = {ffprobe};
        for (auto& a : ostravel::beat::duration_probe_arguments(clip)) probe.push_back(a);
        ostravel::fondation::run(probe);
        std::vector<std::string> score = {ffmpeg};
        for (auto& a : ostravel::beat::scoring_arguments(clip, settings)) score.push_back(a);
        ostravel::fondation::run(score);
    };
    // The null muxer discards the decoded frames, so no encoding or file writing enters this time.
    auto bare_decode = [&](const std::string& clip) {
        ostravel::fondation::run({ffmpeg, "-hide_banner", "-loglevel", "error", "-i", clip, "-f", "null", "-"});
    };

    double t_analysis = 0, t_commands = 0, t_decode = 0;
    const int rounds = 2;  // alternate to spread the machine's noise over all three
    for (int round = 0; round < rounds; ++round) {
        std::ostringstream console;
        derush::OptionsAnalyse options;
        // This main has no worker entry of its own, so the workers are given another program to
        // run.
        options.programme_travailleur = VIRELINE_EXE;
        options.console = &console;
        auto t0 = std::chrono::steady_clock::now();
        auto rows = derush::analyze_all(clips, 2, {}, options);
        // The time is taken before the rows are checked, so printing errors does not weigh on the
        // analysis.
        t_analysis += seconds_since(t0);
        for (const auto& r : rows) {
            if (!r.error.empty()) std::fprintf(stderr, "erreur : %s %s\n", r.path.c_str(), r.error.c_str());
        }
        t_commands += two_at_a_time(clips, 2, bare_commands);
        t_decode += two_at_a_time(clips, 2, bare_decode);
    }
    t_analysis /= rounds;
    t_commands /= rounds;
    t_decode /= rounds;
    std::printf("clips: %d x %d s 1080p, 2 workers, %d rounds\n", count, seconds, rounds);
    std::printf("analysis           %8.2f s\n", t_analysis);
    std::printf("its commands bare  %8.2f s   ratio analysis/commands = %.3f (target <= 1.10)\n", t_commands,
                t_analysis / t_commands);
    std::printf("plain decode       %8.2f s   ratio analysis/decode   = %.3f\n", t_decode, t_analysis / t_decode);
    return 0;
}
