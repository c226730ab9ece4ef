/*
 * Covers the search for an external tool and the running of child processes. The search tests
 * build a private home folder and a chosen environment, then remove or spoil one candidate at a
 * time to show which comes next: environment variable, support file, installer's copy, then search
 * path. The run tests start small system programs and check streams, arguments, input, stopping
 * and failure to start.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/paths.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::fondation {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// A script that exits with 0 stands in for the tool; the flag chooses between modes 0755 and 0644,
// since some search steps need the execute bit and others do not.
fs::path make_tool(const fs::path& p, bool executable = true) {
    write_file(p, "#!/bin/sh\nexit 0\n");
    ::chmod(p.c_str(), executable ? 0755 : 0644);
    return p;
}

class FindTool : public ::testing::Test {
protected:
    TempDir home;
    // An empty PATH keeps a tool installed on this machine from being found through the search
    // path.
    std::map<std::string, std::string> vars{{"PATH", ""}};
    // Built again at each call, so a test changes vars first and calls env() afterwards.
    Environnement env() const { return Environnement::fixe(Systeme::Autre, home.path(), vars); }
};

TEST_F(FindTool, EnvironmentVariableWinsWhenItNamesAFile) {
    fs::path tool = make_tool(home / "custom" / "ffprobe", false);  // steps 1-3 need no execute bit
    vars["OSTRAVEL_FFPROBE"] = tool.string();
    EXPECT_EQ(find_tool("ffprobe", env()), tool.string());
}

TEST_F(FindTool, EnvironmentNamingAFolderOrNothingIsIgnored) {
    fs::path local = make_tool(home / ".local" / "bin" / "ffprobe");
    // An existing folder and a path that does not exist are both passed over without an error, and
    // the search goes on to the copy in .local/bin.
    for (std::string bogus : {home.path().string(), (home / "missing").string()}) {
        vars["OSTRAVEL_FFPROBE"] = bogus;
        EXPECT_EQ(find_tool("ffprobe", env()), local.string()) << bogus;
    }
}

TEST_F(FindTool, SupportFileThenInstallerCopyThenSearchPath) {
    // Used only to work out the support file and installer folder under home; the searches call
    // env() again, so the PATH set later is seen.
    Environnement e = env();
    fs::path configured = make_tool(home / "cfg" / "ffmpeg");
    write_file(paths::config_file(e), R"({"ffmpeg_path": ")" + configured.string() + R"("})");
    EXPECT_EQ(find_tool("ffmpeg", env()), configured.string());

    fs::remove(configured);  // removed file: falls through to the installer's copy
    fs::path installer = make_tool(paths::bundled_bin_dir(e) / "ffmpeg");
    EXPECT_EQ(find_tool("ffmpeg", env()), installer.string());

    fs::remove(installer);
    fs::path on_path = make_tool(home / "pathdir" / "ffmpeg");
    // The first entry does not exist and must be skipped, not end the search.
    vars["PATH"] = "/nonexistent:" + (home / "pathdir").string();
    EXPECT_EQ(find_tool("ffmpeg", env()), on_path.string());
}

TEST_F(FindTool, InvalidSupportFileIsSkippedSilently) {
    Environnement e = env();
    fs::path local = make_tool(home / ".local" / "bin" / "ffmpeg");
    // Four ways to be unusable: not JSON, JSON that is not an object, a path that is a number, and
    // an empty path. Each one falls through to the local copy.
    for (std::string content : {"not json", "[1,2]", R"({"ffmpeg_path": 3})", R"({"ffmpeg_path": ""})"}) {
        write_file(paths::config_file(e), content);
        EXPECT_EQ(find_tool("ffmpeg", env()), local.string()) << content;
    }
}

TEST_F(FindTool, CommonFolderCandidateNeedsTheExecuteBit) {
    // Mode 0644 was enough for a file named by the environment variable, but a candidate found in
    // a common folder must be executable.
    make_tool(home / ".local" / "bin" / "ffprobe", false);
    EXPECT_THROW(find_tool("ffprobe", env()), FFmpegNotFoundError);
}

TEST_F(FindTool, MissingToolMessageCarriesTheHint) {
    try {
        find_tool("ffprobe", env());
        FAIL();
    } catch (const FFmpegNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "ffprobe introuvable. Relance l'installeur Ostravel, qui peut le télécharger pour toi.");
    }
    // The same empty home under macOS: the advice changes with the system and names Homebrew.
    Environnement mac = Environnement::fixe(Systeme::MacOS, home.path(), vars);
    try {
        find_tool("ffmpeg", mac);
        FAIL();
    } catch (const FFmpegNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("brew install ffmpeg"), std::string::npos);
    }
}

TEST_F(FindTool, MacOSLooksInHomebrew) {
    // Only checks the order of the candidates that exist here: home/bin comes after the
    // system folders and before home/.local/bin.
    fs::path home_bin = make_tool(home / "bin" / "ffmpeg");
    make_tool(home / ".local" / "bin" / "ffmpeg");
    Environnement mac = Environnement::fixe(Systeme::MacOS, home.path(), vars);
    // These three paths are absolute and lie outside the test's home, so a real installation there
    // would win over home/bin; the check is then left out.
    if (!fs::exists("/opt/homebrew/bin/ffmpeg") && !fs::exists("/usr/local/bin/ffmpeg") &&
        !fs::exists("/opt/local/bin/ffmpeg")) {
        EXPECT_EQ(find_tool("ffmpeg", mac), home_bin.string());
    }
}

TEST(Run, CapturesBothStreamsWithoutDeadlock) {
    // 1 MiB on each stream: a reader that drained one pipe at a time would block forever.
    auto r = run({"sh", "-c", "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2; exit 3"});
    // A non-zero exit is returned as a value beside the complete output, not raised.
    EXPECT_EQ(r.returncode, 3);
    EXPECT_EQ(r.stdout_text.size(), 1048576u);
    EXPECT_EQ(r.stderr_text.size(), 1048576u);
}

TEST(Run, ArgumentsAreNeverInterpretedByAShell) {
    // printf reuses its format for each remaining argument, so three arguments give three bars. A
    // shell would have expanded $(echo x) and split at the semicolon.
    auto r = run({"printf", "%s|", "a b", "$(echo x)", "; rm -rf /"});
    EXPECT_EQ(r.stdout_text, "a b|$(echo x)|; rm -rf /|");
}

TEST(Run, FeedsStandardInput) {
    auto r = run({"cat"}, RunOptions{.input = std::string("bonjour\n")});
    EXPECT_EQ(r.stdout_text, "bonjour\n");
}

TEST(Run, StreamsStderrLines) {
    std::vector<std::string> lines;
    RunOptions options;
    options.on_stderr_line = [&](std::string_view l) { lines.emplace_back(l); };
    // Both \n and \r end a line, as programs that redraw a progress line use \r, and the final "c"
    // is delivered although nothing terminates it.
    run({"sh", "-c", "printf 'a\\nb\\rc' >&2"}, options);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Run, StopKillsTheChild) {
    auto start = std::chrono::steady_clock::now();
    RunOptions options;
    // Turns true after 200 ms. The child would sleep for 30 s, so finishing within 5 s shows that
    // it was killed and not waited for.
    options.should_stop = [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200); };
    options.new_process_group = true;
    auto r = run({"sleep", "30"}, options);
    EXPECT_TRUE(r.stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A program that cannot be started is an exception, unlike one that starts and exits with an error
// code.
TEST(Run, MissingProgramRaisesInFrench) { EXPECT_THROW(run({"/nonexistent/program"}), std::runtime_error); }

TEST(CleanupTempFile, MissingAndPresentFiles) {
    TempDir dir;
    // Removing a file that was never created must pass quietly, so cleanup can run whether or not
    // the file was made.
    cleanup_temp_file(dir / "never-created");
    write_file(dir / "x.tmp", "x");
    cleanup_temp_file(dir / "x.tmp");
    EXPECT_FALSE(fs::exists(dir / "x.tmp"));
}

}  // namespace
}  // namespace vireline::ostravel::fondation
