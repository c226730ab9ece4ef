/*
 * Checks how a clip goes from ffmpeg's printed measurements to a bin. Text is parsed into
 * per-frame blur, luma and motion values, these are scored into figures plus a possible reason for
 * refusal, and the score alone decides the bin. Those steps are fed hand-written logs or vectors,
 * so their results are compared with exact numbers. The tests that analyse media run ffmpeg on
 * real files and mostly compare scores or bound them. The rest covers probing a duration, scanning
 * a folder and grouping scored clips by bin.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ostravel/beat/media_info.h"
#include "ostravel/beat/organizer.h"
#include "ostravel/beat/shot_quality.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::beat {
namespace {

namespace fs = std::filesystem;

// Builds a log shaped like the output of ffmpeg's metadata filter. The blur list sets the number
// of frames; a shorter luma or motion list leaves the later frames without that key, which is how
// the tests produce missing values.
std::string log_of(std::vector<double> blur, std::vector<double> yavg, std::vector<double> ydif) {
    std::string log;
    for (size_t i = 0; i < blur.size(); ++i) {
        log += "[Parsed_metadata_3 @ 0x1] frame:" + std::to_string(i) + "\n";
        log += "[Parsed_metadata_3 @ 0x1] lavfi.blur=" + std::to_string(blur[i]) + "\n";
        if (i < yavg.size())
            log += "[Parsed_metadata_3 @ 0x1] lavfi.signalstats.YAVG=" + std::to_string(yavg[i]) + "\n";
        if (i < ydif.size())
            log += "[Parsed_metadata_3 @ 0x1] lavfi.signalstats.YDIF=" + std::to_string(ydif[i]) + "\n";
    }
    return log;
}

// Fixes the scales with round numbers: a blur of 10 and a motion of 8 each give one half, and a
// luma of 128 gives full brightness. The composite of 0.6 stays under the 0.65 needed for the best
// bin and the motion of 0.5 under the 0.6 needed for high energy, which leaves calm.
TEST(ScoreMeasurements, WorkedExample) {
    ShotScore s = score_measurements(parse_measurements(log_of({10, 10}, {128, 128}, {8, 8})), {});
    EXPECT_DOUBLE_EQ(s.sharpness, 0.5);
    EXPECT_DOUBLE_EQ(s.motion, 0.5);
    EXPECT_DOUBLE_EQ(s.brightness, 1.0);
    EXPECT_NEAR(s.composite, 0.6, 1e-12);
    EXPECT_EQ(classify_clip(s), BIN_CALM);
}

// Missing luma counts as well exposed and missing motion as none, but a log without blur throws
// even when it has luma, since sharpness cannot be scored.
TEST(ScoreMeasurements, MissingValuesAndExtremes) {
    ShotScore no_luma = score_measurements(parse_measurements("lavfi.blur=0"), {});
    EXPECT_DOUBLE_EQ(no_luma.brightness, 1.0);
    EXPECT_DOUBLE_EQ(no_luma.motion, 0.0);
    // 38 and 218 both lie 90 away from the ideal 128 and already score zero; 0 and 230 lie further
    // out and must stop at zero instead of going negative.
    for (double luma : {218.0, 230.0, 38.0, 0.0}) {
        EXPECT_DOUBLE_EQ(score_measurements(parse_measurements(log_of({1}, {luma}, {})), {}).brightness, 0.0) << luma;
    }
    EXPECT_THROW(score_measurements(parse_measurements("lavfi.signalstats.YAVG=100"), {}), NoMeasurementError);
}

// Every nan or inf, whatever its sign, becomes plus infinity. A nan kept as it is would make each
// later comparison false, and a minus infinity would pass for a perfectly sharp frame.
TEST(ParseMeasurements, AFrameWithoutEdgesIsInfinitelyBlurred) {
    // blurdetect's 0/0 on a frame without any edge, as glibc prints it.
    Measurements m = parse_measurements("lavfi.blur=-nan\nlavfi.blur=nan lavfi.blur=inf lavfi.blur=-inf lavfi.blur=3");
    ASSERT_EQ(m.blur.size(), 5u);
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(std::isinf(m.blur[i]) && m.blur[i] > 0) << i;
    EXPECT_EQ(m.blur[4], 3.0);
}

// An infinite blur still counts as a measurement, so these clips get a score instead of the
// exception thrown when no blur was read.
TEST(ScoreMeasurements, FramesWithoutEdgesHaveNoSharpness) {
    const double inf = std::numeric_limits<double>::infinity();
    // A lens cap or a fully blurred clip is measured, not "no data".
    ShotScore none = score_measurements(parse_measurements("lavfi.blur=-nan lavfi.blur=-nan"), {});
    EXPECT_EQ(none.sharpness, 0.0);
    // The frames with edges keep the scale's formula, weighted by their share.
    Measurements half;
    // The edged frame alone gives 0.5 and makes up half the frames, hence 0.25. Averaging the
    // blurs first would give infinity and lose the sharp frame altogether.
    half.blur = {10, inf};
    EXPECT_DOUBLE_EQ(score_measurements(half, {}).sharpness, 0.25);
}

struct UnusableCase {
    const char* description;
    std::vector<double> blur, yavg;
    const char* reason;  // "" when the clip is usable
};

// A frame is unusable when its luma is 38 or less, 218 or more, or its blur is 30 or more; the
// clip is refused only when such frames are more than half. The most frequent reason wins, and
// darkness wins a tie. In the case that adds up, two dark frames and one blurred make three of
// five, so the clip is refused as dark. A black frame without edges counts as dark, not blurred.
TEST(ScoreMeasurements, MostlyUnusableFramesRejectTheClipWithTheirReason) {
    const double inf = std::numeric_limits<double>::infinity();
    // clang-format off
    const UnusableCase cases[] = {
        {"well exposed and sharp",              {5, 5, 5, 5},         {128, 128, 128, 128}, ""},
        {"black: no edges, luma 16",            {inf, inf, inf, inf}, {16, 16, 16, 16},     REASON_DARK},
        {"luma exactly at the lower bound",     {5, 5, 5},            {38, 38, 38},         REASON_DARK},
        {"one frame of three at the upper bound", {5, 5, 5},           {38.5, 38.5, 218},    ""},
        {"white",                               {5, 5},               {230, 218},           REASON_BRIGHT},
        {"no edge on well lit frames (fog)",    {inf, inf, inf},      {190, 190, 190},      REASON_BLUR},
        {"blur three times the scale",          {30, 31, 45, 5},      {128, 128, 128, 128}, REASON_BLUR},
        {"blur just under three times",         {29.9, 29.9, 29.9},   {128, 128, 128},      ""},
        {"half the frames only is no majority", {inf, inf, 5, 5},     {128, 128, 128, 128}, ""},
        {"dark and blurred frames add up",      {5, 5, 40, 5, 5},     {10, 10, 128, 128, 128}, REASON_DARK},
        {"equal counts: the darkness first",    {5, 40, 5},           {10, 128, 128},       REASON_DARK},
        {"no luma measured counts as exposed",  {inf, inf},           {},                   REASON_BLUR},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        Measurements m;
        m.blur = c.blur;
        m.yavg = c.yavg;
        const ShotScore s = score_measurements(m, {});
        EXPECT_EQ(s.unusable_reason, c.reason);
        // Refusal and reason must go together in both directions. The std::string makes this a
        // comparison of text; two char pointers would be compared by address.
        EXPECT_EQ(classify_clip(s) == BIN_REJECT, std::string(c.reason) != "");
    }
}

// Values are found by key wherever they stand, with an exponent, a minus sign or a semicolon after
// them. The last key has no number and must add nothing, so two blurs come out of three keys.
TEST(ParseMeasurements, ReadsNumbersInAnyLayout) {
    Measurements m = parse_measurements("x lavfi.blur=1.5e+00 lavfi.blur=2\nlavfi.signalstats.YDIF=-0.5;lavfi.blur=");
    EXPECT_EQ(m.blur, (std::vector<double>{1.5, 2.0}));
    EXPECT_EQ(m.ydif, (std::vector<double>{-0.5}));
}

struct ClassifyCase {
    double composite, motion;
    const char* expected;
};

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, Thresholds) {
    ShotScore s;
    s.composite = GetParam().composite;
    s.motion = GetParam().motion;
    EXPECT_EQ(classify_clip(s), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Bins, Classify,
                         ::testing::Values(ClassifyCase{0.149, 0.9, BIN_REJECT}, ClassifyCase{0.15, 0.0, BIN_CALM},
                                           ClassifyCase{0.65, 0.9, BIN_BEST}, ClassifyCase{0.64, 0.6, BIN_HIGH_ENERGY},
                                           ClassifyCase{0.64, 0.59, BIN_CALM}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ScoringArguments, ExactCommandLine) {
    // The info log level matters: the metadata filter prints its values at that level, and a
    // quieter one would leave nothing to parse. That filter comes last because it prints what the
    // filters before it attached to the frame. The null output decodes the frames without writing
    // a file.
    EXPECT_EQ(scoring_arguments("/a.mov", {}),
              (std::vector<std::string>{"-y", "-hide_banner", "-loglevel", "info", "-i", "/a.mov", "-vf",
                                        "fps=2.0,blurdetect,signalstats,metadata=print", "-f", "null", "-"}));
    // The start stands before the input, so ffmpeg seeks there instead of decoding and dropping
    // everything earlier; the length follows the input and limits the output.
    EXPECT_EQ(
        scoring_arguments("/a.mov", {}, 1.5, 2.0),
        (std::vector<std::string>{"-y", "-hide_banner", "-loglevel", "info", "-ss", "1.500", "-i", "/a.mov", "-t",
                                  "2.000", "-vf", "fps=2.0,blurdetect,signalstats,metadata=print", "-f", "null", "-"}));
    fondation::config::BeatSettings s;
    s.analysis_fps = 4.0;
    // Index 7 is the filter chain only when no start is given; with one, the two extra arguments
    // would put the file path there.
    EXPECT_EQ(scoring_arguments("/a.mov", s)[7], "fps=4.0,blurdetect,signalstats,metadata=print");
    s.analysis_fps = 2.5;
    EXPECT_EQ(scoring_arguments("/a.mov", s)[7], "fps=2.5,blurdetect,signalstats,metadata=print");
}

TEST(AnalyzeClip, SharpBeatsBlurredAndDarkIsRejected) {
    ShotScore sharp = analyze_clip(test::sharp_moving_clip().string());
    ShotScore blurred = analyze_clip(test::blurred_clip().string());
    ShotScore dark = analyze_clip(test::dark_clip().string());
    EXPECT_GT(sharp.sharpness, blurred.sharpness);
    EXPECT_GT(sharp.composite, blurred.composite);
    EXPECT_LT(dark.brightness, 0.1);
    // Takes the second from 1 s to 2 s of a clip about 3 s long, so there are frames left to
    // measure.
    ShotScore slice = analyze_clip(test::sharp_moving_clip().string(), {}, 1.0, 1.0);
    EXPECT_GT(slice.sharpness, 0.0);
}

TEST(AnalyzeClip, UnreadableFileFailsWithTheLog) {
    test::TempDir dir;
    test::write_file(dir / "texte.mov", "ceci n'est pas une vidéo");
    const std::string path = (dir / "texte.mov").string();
    // The handlers are tried in order, so the more specific exception stands first. A match at
    // position 0 tests a prefix: what follows is ffmpeg's own log, whose wording varies.
    try {
        analyze_clip(path);
        FAIL();
    } catch (const NoMeasurementError&) {
        FAIL() << "ffmpeg failing with no value must be the read error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("ffmpeg n'a pas pu analyser " + path + ":\n", 0), 0u);
    }
}

TEST(AnalyzeClip, SoundOnlyFileHasNoMeasurement) {
    // ffmpeg 5 ends successfully on a file without video: nothing was measured.
    EXPECT_THROW(analyze_clip(test::audio_only_mov().string()), std::runtime_error);
}

TEST(AnalyzeClip, TruncatedFileStillScores) {
    test::TempDir dir;
    fs::path full = test::sharp_moving_clip(4.0, 320, 240, 25);
    fs::path cut = dir / "cut.mp4";
    test::write_file(cut, test::read_file(full).substr(0, fs::file_size(full) / 2));
    // A plain MP4 cut in half has no index; use a transport stream, which reads up to the cut.
    fs::path ts = test::generated_media("sharp.ts", {"-i", full.string(), "-c", "copy", "-f", "mpegts"});
    fs::path ts_cut = dir / "cut.ts";
    test::write_file(ts_cut, test::read_file(ts).substr(0, fs::file_size(ts) / 2 + 77));
    // Frames read before the cut are enough for a score: damage further on must not throw, unlike
    // a file from which nothing can be read.
    ShotScore s = analyze_clip(ts_cut.string());
    EXPECT_GT(s.sharpness, 0.0);
}

// The camera recordings of the shared folder, and their first seconds spoilt as a shoot spoils
// them: the originals are never rejected, every spoilt copy is, with its reason.
TEST(AnalyzeClip, RealRecordingsKeptAndTheirSpoiltCopiesRejected) {
    const fs::path camera = test::shared_dir() / "realdata" / "camera";
    if (!fs::is_directory(camera)) GTEST_SKIP() << "no real recordings here";
    // Each filter must lead to one given reason. Multiplying luma by 0.15 brings even a white of
    // 235 down to about 35, under the dark limit of 38, however well lit the scene was. The flat
    // luma of 16 has no edges either, yet must be reported as dark.
    struct Degradation {
        const char* name;
        const char* filter;
        const char* reason;
    };
    // clang-format off
    const Degradation degradations[] = {
        {"flou",       "gblur=sigma=30",                                  REASON_BLUR},
        {"sombre",     "lutyuv=y=val*0.15",                               REASON_DARK},
        {"bouchon",    "lutyuv=y=16:u=128:v=128",                         REASON_DARK},
        {"brouillard", "gblur=sigma=12,eq=contrast=0.3:brightness=0.25",  REASON_BLUR},
    };
    // clang-format on
    for (const char* original : {"android601_with-gps.mp4", "apple_iphone6_with-gps.mov", "canon_MVI_4823.AVI",
                                 "gopro_karma.mp4", "sony_ILCE-7M3.mts"}) {
        SCOPED_TRACE(original);
        const fs::path source = camera / original;
        // No start and a length of 3 s cover the same opening seconds as the spoilt copies, so the
        // composites compared below describe the same pictures.
        const ShotScore kept = analyze_clip(source.string(), {}, std::nullopt, 3.0);
        EXPECT_EQ(kept.unusable_reason, "");
        EXPECT_NE(classify_clip(kept), BIN_REJECT);
        EXPECT_GT(kept.sharpness, 0.5);
        for (const auto& d : degradations) {
            SCOPED_TRACE(d.name);
            // The file name joins the recording's stem and the degradation, so none of the twenty
            // copies takes the name of another.
            const fs::path spoilt =
                test::generated_media(fs::path(original).stem().string() + "_" + d.name + ".mkv",
                                      {"-i", source.string(), "-t", "3", "-an", "-sn", "-vf", d.filter, "-c:v",
                                       "libx264", "-preset", "ultrafast", "-crf", "18", "-pix_fmt", "yuv420p"});
            const ShotScore s = analyze_clip(spoilt.string());
            EXPECT_EQ(s.unusable_reason, d.reason);
            EXPECT_EQ(classify_clip(s), BIN_REJECT);
            EXPECT_LT(s.composite, kept.composite);
        }
    }
}

TEST(ProbeDuration, ReadsAndFails) {
    // The tolerance allows for a container's duration not falling exactly on 3 s.
    EXPECT_NEAR(probe_duration(test::sharp_moving_clip().string()), 3.0, 0.1);
    test::TempDir dir;
    test::write_file(dir / "fake.mov", "this is text");
    try {
        probe_duration((dir / "fake.mov").string());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("ffprobe a échoué sur " + (dir / "fake.mov").string() + ":\n", 0), 0u);
    }
}

// The case of the extension is ignored and only the last extension counts, so an unfinished
// download ending in .part is left out.
TEST(VideoFiles, ExtensionsAndFlatScan) {
    EXPECT_TRUE(is_video_file_name("clip.MOV"));
    EXPECT_TRUE(is_video_file_name("00012.MTS"));
    EXPECT_FALSE(is_video_file_name("clip.mov.part"));
    test::TempDir dir;
    // Empty files are enough, as the scan goes by name. The upper-case name is created second but
    // must come first, and the video in the subfolder must not appear.
    test::write_file(dir / "b.mp4", "");
    test::write_file(dir / "A.MOV", "");
    test::write_file(dir / "notes.txt", "");
    test::write_file(dir / "sub" / "c.mp4", "");
    auto files = find_video_files(dir.path());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename(), "A.MOV");
    EXPECT_EQ(files[1].filename(), "b.mp4");
    try {
        find_video_files(dir / "notes.txt");
        FAIL();
    } catch (const NotAFolderError& e) {
        EXPECT_EQ(std::string(e.what()), (dir / "notes.txt").string() + " n'est pas un dossier.");
    }
}

// Bins come out from best to refused, whatever the order of the clips given. The clips a and b
// have equal scores and must keep their input order, while c, which scores higher, moves ahead of
// both although it was given after them.
TEST(OrganizeClips, BinsInOrderStableWithinBin) {
    EXPECT_TRUE(organize_clips({}).empty());
    ShotScore best{0.9, 0.2, 1, 0.7, ""}, calm_a{0.5, 0.1, 1, 0.4, ""}, calm_b{0.5, 0.1, 1, 0.4, ""},
        calm_c{0.6, 0.1, 1, 0.5, ""}, black{0.0, 0.0, 0.0, 0.3, REASON_DARK};
    auto bins = organize_clips({{"a", calm_a}, {"best", best}, {"b", calm_b}, {"c", calm_c}, {"black", black}});
    // No clip here qualifies for high energy, and a bin without clips is left out instead of being
    // returned empty.
    ASSERT_EQ(bins.size(), 3u);
    EXPECT_EQ(bins[2].first, BIN_REJECT);
    EXPECT_EQ(bins[0].first, BIN_BEST);
    EXPECT_EQ(bins[1].first, BIN_CALM);
    ASSERT_EQ(bins[1].second.size(), 3u);
    EXPECT_EQ(bins[1].second[0].id, "c");
    EXPECT_EQ(bins[1].second[1].id, "a");
    EXPECT_EQ(bins[1].second[2].id, "b");
}

}  // namespace
}  // namespace vireline::ostravel::beat
