// The real executable sorting a trip by sequence: analysis in worker processes with the
// replaying image reader, arrangement, report, move with the photos, and undo.
#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "clips_test_support.h"
#include "derush/scan.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/vision/moteur.h"
#include "support/lecteur_scripte.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::derush {
namespace {

namespace fs = std::filesystem;
using ostravel::projets::test::local;

void set_file_time(const fs::path& p, double seconds) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

struct Sortie {
    int status;
    std::string out;
    std::string err;
};

Sortie vireline(const std::vector<std::string>& args, const fs::path& home, const fs::path& script) {
    std::vector<std::string> command = {test::vireline_essai_exe().string()};
    command.insert(command.end(), args.begin(), args.end());
    ostravel::fondation::RunOptions options;
    options.extra_env = {{"HOME", home.string()}, {test::VARIABLE_SCRIPT, script.string()}};
    auto r = ostravel::fondation::run(command, options);
    return {r.returncode, r.stdout_text, r.stderr_text};
}

TEST(CommandLine, SortsATripByDayAndMomentThenUndoes) {
    test::TempDir dir;
    const fs::path root = dir / "Voyage Crète";
    const fs::path clip = test::generated_media(
        "voyage_clip.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10", "-t", "1", "-vf",
                            "noise=alls=8:allf=t", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    struct Clip {
        const char* name;
        double date;
        nlohmann::json labels;
    } clips[] = {
        {"C0001.MP4", local(2024, 9, 24, 11, 0), {{"beach", 0.6}, {"sand", 0.5}}},
        {"C0002.MP4", local(2024, 9, 24, 11, 5), {{"beach", 0.6}}},
        {"C0003.MP4", local(2024, 9, 24, 20, 0), {{"table", 0.6}, {"food", 0.5}}},
        {"C0004.MP4", local(2024, 9, 25, 10, 0), {{"sea", 0.7}}},
        {"C0005.MP4", local(2024, 9, 25, 10, 3), {{"sea", 0.7}}},
    };
    nlohmann::json script = {{"clips", nlohmann::json::object()}};
    for (const auto& c : clips) {
        const fs::path path = root / "CARTE" / c.name;
        test::copy_to(clip, path);
        set_file_time(path, c.date);  // no creation tag: the metadata give the file time
        script["clips"][c.name] = {{"*", {{"humains", {0.9}}, {"etiquettes", c.labels}}}};
    }
    test::write_file(root / "CARTE" / "IMG_0001.JPG", "photo");
    test::write_file(dir / "script.json", script.dump());
    const auto before = test::file_fingerprint(root / "CARTE" / "C0004.MP4");

    Sortie s = vireline({root.string(), "--apply", "--workers", "2"}, dir.path(), dir / "script.json");
    ASSERT_EQ(s.status, 0) << s.out << s.err;
    EXPECT_NE(s.out.find(" Tournage reconnu : Voyage / séjour"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("5 clip(s) à analyser dans " + root.string() + " (1 photo(s) à ranger à part)"),
              std::string::npos);
    EXPECT_NE(s.out.find("6 fichier(s) rangé(s) par séquence, dont 1 photo(s) dans « Photos »."), std::string::npos)
        << s.out;
    EXPECT_TRUE(fs::is_regular_file(root / "Jour 1 - 24.09" / "01 - Plage" / "C0001.MP4"));
    EXPECT_TRUE(fs::is_regular_file(root / "Jour 1 - 24.09" / "01 - Plage" / "C0002.MP4"));
    EXPECT_TRUE(fs::is_regular_file(root / "Jour 1 - 24.09" / "02 - Repas" / "C0003.MP4"));
    EXPECT_TRUE(fs::is_regular_file(root / "Jour 2 - 25.09" / "01 - Bateau" / "C0005.MP4"));
    EXPECT_EQ(test::file_fingerprint(root / "Jour 2 - 25.09" / "01 - Bateau" / "C0004.MP4"), before);
    EXPECT_TRUE(fs::is_regular_file(root / "Photos" / "IMG_0001.JPG"));
    // The report was written before the move: it names the card folder.
    const std::string report = test::read_file(root / REPORT_NAME);
    EXPECT_NE(report.find("C0003.MP4;CARTE;"), std::string::npos) << report;
    EXPECT_NE(report.find("Jour 1 - 24.09/02 - Repas"), std::string::npos);

    // Analysed and sorted again: the clips are where they belong, nothing moves.
    const std::string undo_text = test::read_file(root / UNDO_NAME);
    Sortie again = vireline({root.string(), "--apply", "--workers", "2"}, dir.path(), dir / "script.json");
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("\n0 fichier(s) rangé(s) par séquence."), std::string::npos) << again.out;
    EXPECT_EQ(test::read_file(root / UNDO_NAME), undo_text);

    Sortie undone = vireline({"--undo", (root / UNDO_NAME).string()}, dir.path(), dir / "script.json");
    EXPECT_EQ(undone.status, 0);
    EXPECT_NE(undone.out.find("6/6 fichier(s) remis à leur place d'origine."), std::string::npos) << undone.out;
    EXPECT_EQ(test::file_fingerprint(root / "CARTE" / "C0004.MP4"), before);
    EXPECT_TRUE(fs::is_regular_file(root / "CARTE" / "IMG_0001.JPG"));
    EXPECT_FALSE(fs::exists(root / "Jour 2 - 25.09" / "01 - Bateau"));
}

}  // namespace
}  // namespace vireline::derush
