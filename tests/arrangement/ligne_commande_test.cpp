// The real executable sorting a trip by sequence: analysis in worker processes with the
// replaying image reader, arrangement, report, move with the photos, and undo.
#include <fcntl.h>
#include <sys/stat.h>

#include <thread>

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

// Sets the access and modification times to the same whole second; the cast drops any fraction.
// ASSERT_EQ leaves only this helper when it fails, so the calling test would carry on with the
// wrong date.
void set_file_time(const fs::path& p, double seconds) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// The two streams are kept apart because reports are looked for in out and refusals in err; a
// failing check prints them for diagnosis.
struct Sortie {
    int status;
    std::string out;
    std::string err;
};

// Runs the executable to its end and hands back its result unchecked, so each test judges the
// status itself. HOME becomes the test's own folder, and the path of the reader's script travels
// in the environment, not among the arguments.
Sortie vireline(const std::vector<std::string>& args, const fs::path& home, const fs::path& script) {
    std::vector<std::string> command = {test::vireline_essai_exe().string()};
    command.insert(command.end(), args.begin(), args.end());
    ostravel::fondation::RunOptions options;
    options.extra_env = {{"HOME", home.string()}, {test::VARIABLE_SCRIPT, script.string()}};
    auto r = ostravel::fondation::run(command, options);
    return {r.returncode, r.stdout_text, r.stderr_text};
}

// One card goes through a full cycle: sort, sort again with nothing to move, undo. Each stage
// starts from the files the previous one left, so the order of the blocks matters.
TEST(CommandLine, SortsATripByDayAndMomentThenUndoes) {
    test::TempDir dir;
    const fs::path root = dir / "Voyage Crète";
    // One second of moving pattern, with noise that changes from frame to frame. All five clips
    // are copies of it, so only their dates and scripted labels can separate them.
    const fs::path clip = test::generated_media(
        "voyage_clip.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10", "-t", "1", "-vf",
                            "noise=alls=8:allf=t", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    // Two moments on 24 September (11:00 and 11:05 together, then 20:00) and one on the 25th
    // (10:00 and 10:03): three sequences over two days.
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
    // Entries are keyed by bare file name, not by path, so the same script still fits in the
    // second run, when the clips lie in their day folders.
    nlohmann::json script = {{"clips", nlohmann::json::object()}};
    for (const auto& c : clips) {
        const fs::path path = root / "CARTE" / c.name;
        test::copy_to(clip, path);
        // Done after the copy, because writing the file renews its modification time.
        set_file_time(path, c.date);  // no creation tag: the metadata give the file time
        script["clips"][c.name] = {{"*", {{"humains", {0.9}}, {"etiquettes", c.labels}}}};
    }
    // The content is plain text: the photo is to be moved along with the clips, not analysed.
    test::write_file(root / "CARTE" / "IMG_0001.JPG", "photo");
    test::write_file(dir / "script.json", script.dump());
    // Taken before the first run, then compared twice: after the move and after the undo.
    const auto before = test::file_fingerprint(root / "CARTE" / "C0004.MP4");

    Sortie s = vireline({root.string(), "--apply", "--workers", "2"}, dir.path(), dir / "script.json");
    ASSERT_EQ(s.status, 0) << s.out << s.err;
    EXPECT_NE(s.out.find(" Tournage reconnu : Voyage / séjour"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("5 clip(s) à analyser dans " + root.string() + " (1 photo(s) à ranger à part)"),
              std::string::npos);
    // Five clips and one photo make the six files; the analysis count above leaves the photo out.
    EXPECT_NE(s.out.find("6 fichier(s) rangé(s) par séquence, dont 1 photo(s) dans « Photos »."), std::string::npos)
        << s.out;
    // Sequence numbers restart with each day: beach is 01 and the meal 02 on day 1, then the sea
    // clips open day 2 at 01 again.
    EXPECT_TRUE(fs::is_regular_file(root / "Jour 1 - 24.09" / "01 - Plage" / "C0001.MP4"));
    EXPECT_TRUE(fs::is_regular_file(root / "Jour 1 - 24.09" / "01 - Plage" / "C0002.MP4"));
    EXPECT_TRUE(fs::is_regular_file(root / "Jour 1 - 24.09" / "02 - Repas" / "C0003.MP4"));
    EXPECT_TRUE(fs::is_regular_file(root / "Jour 2 - 25.09" / "01 - Bateau" / "C0005.MP4"));
    EXPECT_EQ(test::file_fingerprint(root / "Jour 2 - 25.09" / "01 - Bateau" / "C0004.MP4"), before);
    // The photo goes to one folder at the root, outside the day folders.
    EXPECT_TRUE(fs::is_regular_file(root / "Photos" / "IMG_0001.JPG"));
    // The report was written before the move: it names the card folder.
    const std::string report = test::read_file(root / REPORT_NAME);
    // The field after the clip's name is its source folder relative to the root, while the new
    // place is given as a day and sequence path.
    EXPECT_NE(report.find("C0003.MP4;CARTE;"), std::string::npos) << report;
    EXPECT_NE(report.find("Jour 1 - 24.09/02 - Repas"), std::string::npos);

    // Analysed and sorted again: the clips are where they belong, nothing moves.
    const std::string undo_text = test::read_file(root / UNDO_NAME);
    Sortie again = vireline({root.string(), "--apply", "--workers", "2"}, dir.path(), dir / "script.json");
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("\n0 fichier(s) rangé(s) par séquence."), std::string::npos) << again.out;
    // A run that moves nothing must leave the undo file as it was: emptying or rewriting it would
    // lose the way back to CARTE.
    EXPECT_EQ(test::read_file(root / UNDO_NAME), undo_text);

    // The undo file dates from the first run, so this also shows that the second run did not spoil
    // it.
    Sortie undone = vireline({"--undo", (root / UNDO_NAME).string()}, dir.path(), dir / "script.json");
    EXPECT_EQ(undone.status, 0);
    EXPECT_NE(undone.out.find("6/6 fichier(s) remis à leur place d'origine."), std::string::npos) << undone.out;
    EXPECT_EQ(test::file_fingerprint(root / "CARTE" / "C0004.MP4"), before);
    EXPECT_TRUE(fs::is_regular_file(root / "CARTE" / "IMG_0001.JPG"));
    // Undoing also removes the sequence folder it has emptied.
    EXPECT_FALSE(fs::exists(root / "Jour 2 - 25.09" / "01 - Bateau"));
}

// Two cards sorted one after the other into one folder, then one undo: the first card's way
// back was kept, and every clip is back where it started, byte for byte.
TEST(CommandLine, TwoSortsIntoOneFolderAreUndoneTogether) {
    test::TempDir dir;
    const fs::path root = dir / "Rushs";
    // No clip is scripted here: the runs use --qualite, on clips made sharp, static or blurred.
    test::write_file(dir / "script.json", R"({"clips": {}})");
    // Both cards hold a C0001.MP4, so a way back that relied on the name alone would mix them up.
    const std::vector<fs::path> clips = {root / "carte1" / "C0001.MP4", root / "carte1" / "C0002.MP4",
                                         root / "carte2" / "C0001.MP4"};
    test::copy_to(test::sharp_moving_clip(1.0, 160, 120, 10), clips[0]);
    test::copy_to(test::static_clip(1.0), clips[1]);
    std::vector<std::string> before;
    // Only the first card exists yet; the third fingerprint is added after its copy, which keeps
    // before in the same order as clips.
    for (size_t i = 0; i < 2; ++i) before.push_back(test::file_fingerprint(clips[i]));

    Sortie first = vireline({root.string(), "--apply", "--qualite", "--workers", "2"}, dir.path(), dir / "script.json");
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    test::copy_to(test::blurred_clip(1.0), clips[2]);  // the second card, copied in afterwards
    before.push_back(test::file_fingerprint(clips[2]));
    Sortie second =
        vireline({root.string(), "--apply", "--qualite", "--workers", "2"}, dir.path(), dir / "script.json");
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    // The two clips already sorted are not taken up again: only the newcomer is counted.
    EXPECT_NE(second.out.find("1 clip(s) à analyser"), std::string::npos) << second.out;
    for (const auto& clip : clips) EXPECT_FALSE(fs::exists(clip)) << clip;

    Sortie undone = vireline({"--undo", (root / UNDO_NAME).string()}, dir.path(), dir / "script.json");
    EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
    // Two moves from the first run and one from the second, all read from the same undo file.
    EXPECT_NE(undone.out.find("3/3 fichier(s) remis à leur place d'origine."), std::string::npos) << undone.out;
    for (size_t i = 0; i < clips.size(); ++i) EXPECT_EQ(test::file_fingerprint(clips[i]), before[i]) << clips[i];
    // The exact list of names also catches a leftover or a renamed copy, which the fingerprints
    // above would miss.
    EXPECT_EQ(test::noms_dans(root / "carte1"), (std::vector<std::string>{"C0001.MP4", "C0002.MP4"}));
    EXPECT_EQ(test::noms_dans(root / "carte2"), (std::vector<std::string>{"C0001.MP4"}));
}

// Two sorters started together on one folder: one sorts, the other is refused at once (or,
// started after the first ended, finds nothing left to sort); nothing is lost and one undo
// puts everything back.
TEST(CommandLine, TwoSortersStartedTogetherLoseNothing) {
    test::TempDir dir;
    const fs::path root = dir / "Rushs";
    test::write_file(dir / "script.json", R"({"clips": {}})");
    std::vector<fs::path> clips;
    std::vector<std::string> before;
    // Gives C0001 to C0004, directly under the root; copy_to returns the path it wrote.
    for (int i = 1; i <= 4; ++i) {
        clips.push_back(
            test::copy_to(test::sharp_moving_clip(1.0, 160, 120, 10), root / ("C000" + std::to_string(i) + ".MP4")));
        before.push_back(test::file_fingerprint(clips.back()));
    }
    // Both results are declared before the thread starts, since it writes b by reference; b may be
    // read only after the join.
    Sortie a, b;
    std::thread other([&] {
        b = vireline({root.string(), "--apply", "--qualite", "--workers", "1"}, dir.path(), dir / "script.json");
    });
    a = vireline({root.string(), "--apply", "--qualite", "--workers", "1"}, dir.path(), dir / "script.json");
    other.join();
    // Either run may win, so the sum is checked: one ends with 0 and the other with 1.
    EXPECT_EQ(a.status + b.status, 1) << a.out << a.err << b.out << b.err;
    // The loser is the run that ended with 1. Its message depends on timing: turned away while the
    // other was working, or started late and found no video left.
    const Sortie& refused = a.status == 1 ? a : b;
    EXPECT_TRUE(refused.err.find("Un autre rangement (ou une annulation) est déjà en cours") != std::string::npos ||
                refused.out.find("Aucun fichier vidéo trouvé") != std::string::npos)
        << refused.out << refused.err;
    // The header must stand at offset 0, so that the loser has left nothing ahead of it.
    EXPECT_EQ(test::read_file(root / UNDO_NAME).find("destination,origine"), 0u);

    Sortie undone = vireline({"--undo", (root / UNDO_NAME).string()}, dir.path(), dir / "script.json");
    EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
    // Four out of four: the undo file left by the two runs accounts for every clip.
    EXPECT_NE(undone.out.find("4/4 fichier(s) remis"), std::string::npos) << undone.out;
    for (size_t i = 0; i < clips.size(); ++i) EXPECT_EQ(test::file_fingerprint(clips[i]), before[i]) << clips[i];
}

}  // namespace
}  // namespace vireline::derush
