/*
 * Checks the parallel clip analysis at two levels: ordering and console text in memory, then runs
 * that start real worker processes. The tests that interrupt an analysis run analyze_all on a
 * thread of its own, wait until SleepingTools lists the expected starts, stop or kill something,
 * and join the thread before looking at the exception it left. The last test kills a whole
 * application instead. Process ids come from the pairs returned by started() and from the children
 * of the test process, so both the workers and their ffmpeg are followed.
 */
#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "derush/analyse.h"
#include "ostravel/fondation/processus.h"
#include "support/media.h"
#include "support/modeles_essai.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace vireline::derush {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(AnalyzeAll, EmptyListReturnsNothingAndNeverReports) {
    bool called = false;
    auto rows = analyze_all({}, 4, [&](int, int, double, const std::string&) { called = true; });
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(called);
}

TEST(AnalyzeAll, SortOrderBreaksTiesByPath) {
    std::vector<LigneAnalyse> rows(3);
    rows[0].path = "/b.mov";
    rows[0].composite = 0.7;
    rows[1].path = "/a.mov";
    rows[1].composite = 0.7;
    rows[2].path = "/c.mov";
    rows[2].composite = 0.2;
    // The sort receives c (0.2), a (0.7), b (0.7): the lowest score starts first and has to end
    // last.
    std::swap(rows[0], rows[2]);
    trier_lignes(rows);
    EXPECT_EQ(rows[0].path, "/a.mov");
    EXPECT_EQ(rows[1].path, "/b.mov");
    EXPECT_EQ(rows[2].path, "/c.mov");
}

TEST(AnalyzeAll, ConsoleLine) {
    LigneAnalyse r;
    r.path = "/x/clip.mp4";
    r.composite = 0.61234;
    r.category = "Plans calmes";
    // Counters are padded to four characters and the name to sixteen, so "clip.mp4" is followed by
    // eight spaces of padding and one separator. The score keeps three decimals.
    EXPECT_EQ(ligne_console(2, 4, r, 60.0), "[   2/4] clip.mp4         score=0.612  Plans calmes   (reste ~1 min)");
    r.path = "/x/un_nom_bien_plus_long_que_seize.mov";
    r.error = "boom";
    r.category = "Non analyses";
    // A name longer than sixteen characters is printed whole and pushes the rest of the line to
    // the right. 150 s is 2.5 minutes and shows as 2.
    EXPECT_EQ(ligne_console(10, 12, r, 150.0),
              "[  10/12] un_nom_bien_plus_long_que_seize.mov score=0.612  Non analyses  ERREUR   (reste ~2 min)");
}

TEST(AnalyzeAll, ScoresRealClipsInWorkersAndReportsProgress) {
    test::TempDir dir;
    std::vector<std::string> files = {test::copy_to(test::sharp_moving_clip(), dir / "sharp.mp4").string(),
                                      test::copy_to(test::blurred_clip(), dir / "flou.mp4").string(),
                                      (dir / "vide.mp4").string()};
    // An empty file exists but holds no video, so its worker has to return a row with an error
    // while the other two clips are scored.
    test::write_file(files[2], "");
    std::vector<int> done_values;
    std::ostringstream console;
    OptionsAnalyse options;
    options.console = &console;
    auto rows = analyze_all(
        files, 2,
        [&](int done, int total, double left, const std::string& path) {
            EXPECT_EQ(total, 3);
            EXPECT_GE(left, 0.0);
            EXPECT_FALSE(path.empty());
            // The vector has no lock, so this relies on the reports coming one at a time, with the
            // count rising by one for each clip, the failed one included.
            done_values.push_back(done);
        },
        options);
    EXPECT_EQ(done_values, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].path, files[0]);
    EXPECT_EQ(rows[1].path, files[1]);
    EXPECT_EQ(rows[2].path, files[2]);
    EXPECT_EQ(rows[2].category, "Non analyses");
    EXPECT_EQ(rows[2].composite, 0.0);
    EXPECT_FALSE(rows[2].error.empty());
    // An error on several lines would break the rule of one console line per clip, which the count
    // of three line ends below depends on.
    EXPECT_EQ(rows[2].error.find('\n'), std::string::npos);
    EXPECT_GT(rows[0].duration, 2.5);
    const std::string lines = console.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
}

// Worker processes of this test process.
std::vector<pid_t> my_workers() { return test::children_of(::getpid()); }

TEST(AnalyzeAll, StopLeavesNoWorkerAndNoFfmpeg) {
    test::TempDir dir;
    test::SleepingTools tools(dir.path());
    std::vector<std::string> files;
    // These paths are only names, no clip is written. Five of them for two workers leave work
    // waiting when the stop arrives.
    for (int i = 0; i < 5; ++i) files.push_back((dir / ("c" + std::to_string(i) + ".mp4")).string());

    std::exception_ptr failure;
    std::thread analysis([&] {
        try {
            std::ostringstream console;
            analyze_all(files, 2, {}, OptionsAnalyse{.console = &console});
        } catch (...) {
            // An exception that left the thread function would end the whole test program, so it
            // is carried out through this pointer and read only after join.
            failure = std::current_exception();
        }
    });
    ASSERT_TRUE(test::wait_until([&] { return tools.started().size() == 2; }, 10s));
    std::vector<pid_t> workers = my_workers();
    EXPECT_EQ(workers.size(), 2u);
    arreter_analyses();
    analysis.join();
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), AnalyseInterrompue);
    for (auto [ffmpeg, worker] : tools.started()) {
        EXPECT_TRUE(test::wait_until([&] { return !test::process_alive(ffmpeg); }, 2s)) << "ffmpeg " << ffmpeg;
        // The worker gets no waiting time of its own, unlike its ffmpeg: it has to be gone once
        // analyze_all has thrown.
        EXPECT_FALSE(test::process_alive(worker)) << "worker " << worker;
    }
    EXPECT_TRUE(my_workers().empty());
}

TEST(AnalyzeAll, AWorkerThatDiesFailsTheAnalysis) {
    test::TempDir dir;
    test::SleepingTools tools(dir.path());
    std::vector<std::string> files = {(dir / "a.mp4").string(), (dir / "b.mp4").string()};
    std::exception_ptr failure;
    std::thread analysis([&] {
        try {
            std::ostringstream console;
            analyze_all(files, 1, {}, OptionsAnalyse{.console = &console});
        } catch (...) {
            failure = std::current_exception();
        }
    });
    ASSERT_TRUE(test::wait_until([&] { return tools.started().size() == 1; }, 10s));
    // A negative pid signals a whole process group, so the kill below needs the worker to lead a
    // group that its ffmpeg belongs to.
    const auto [ffmpeg, worker] = tools.started()[0];
    ::kill(-worker, SIGKILL);  // the worker and its ffmpeg die, no stop was asked
    analysis.join();
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const AnalyseInterrompue&) {
        FAIL() << "a dying worker is a failure, not a stop";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("s'est arrêté de façon inattendue"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(my_workers().empty());
}

TEST(AnalyzeAll, KillingTheApplicationEndsEveryWorkerWithinASecond) {
    test::TempDir dir;
    test::SleepingTools tools(dir.path());
    test::TempDir rushes;
    for (int i = 0; i < 4; ++i) test::write_file(rushes / ("c" + std::to_string(i) + ".mp4"), "x");
    ostravel::fondation::SpawnOptions spawn;
    // An empty model cache and a download address where nothing answers: the workers reach
    // their ffmpeg without going to the network.
    spawn.extra_env = test::environnement_modeles(dir / "donnees");
    spawn.extra_env["HOME"] = dir.path().string();
    auto app = ostravel::fondation::ChildProcess::spawn(
        {test::vireline_exe().string(), rushes.path().string(), "--workers", "2"}, spawn);
    // Three processes of a large program start before the first ffmpeg: on a loaded machine
    // that alone takes seconds. What is measured is the end after the kill, below.
    ASSERT_TRUE(test::wait_until([&] { return tools.started().size() == 2; }, 60s));
    ::kill(app.pid(), SIGKILL);
    // SIGKILL cannot be handled, so the application has no chance to stop its workers and they
    // must end without its help. The 1.5 s allowed below start once this wait has returned.
    app.wait();
    auto started = tools.started();
    EXPECT_TRUE(test::wait_until(
        [&] {
            for (auto [ffmpeg, worker] : started) {
                if (test::process_alive(ffmpeg) || test::process_alive(worker)) return false;
            }
            return true;
        },
        1500ms));
}

}  // namespace
}  // namespace vireline::derush
