// Reading ffmpeg's silencedetect report, and the filter as written for ffmpeg.

#include <gtest/gtest.h>

#include "ostravel/snipora/audio.h"
#include "support/locale_virgule.h"

namespace vireline::ostravel::snipora {
namespace {

using Spans = std::vector<Span>;

// Checks how a silence report becomes a list of spans, and how the filter and arguments that ask
// ffmpeg for it are written. A start waits for its end; an end with no start is skipped, and a
// start still open when the report stops closes at end_of_audio if one is given, else it is
// dropped. The first test walks a table of reports, the second covers writing and reading under
// another locale.
TEST(SniporaSilencedetect, ReadsEveryFormFfmpegWrites) {
    struct Case {
        const char* what;
        std::string report;
        std::optional<double> end_of_audio;
        Spans want;
    };
    const Case cases[] = {
        {"plain lines among others",
         "Input #0, wav\n[silencedetect @ 0x55] silence_start: 1.5\nsize=N/A time=00:00:03\n"
         "[silencedetect @ 0x55] silence_end: 2.75 | silence_duration: 1.25\n",
         std::nullopt,
         {{1.5, 2.75}}},
        {"exponent form",
         "silence_start: 1.2e-05\nsilence_end: 0.5 | silence_duration: 0.5\n",
         std::nullopt,
         {{1.2e-05, 0.5}}},
        {"negative start (encoder priming)",
         "silence_start: -0.0213333\nsilence_end: 0.8 | silence_duration: 0.82\n",
         std::nullopt,
         {{-0.0213333, 0.8}}},
        {"no blank after the colon, carriage returns",
         "silence_start:3\r\nsilence_end:4.25\r\n",
         std::nullopt,
         {{3, 4.25}}},
        {"end of the sound without an end line: closed at the clip's end", "silence_start: 7.5\n", 9.0, {{7.5, 9.0}}},
        {"...and dropped when the end is not known", "silence_start: 7.5\n", std::nullopt, {}},
        {"an end without a start is ignored",
         "silence_end: 1 | silence_duration: 1\nsilence_start: 2\nsilence_end: 3\n",
         std::nullopt,
         {{2, 3}}},
        {"a start that is not a number is no start",
         "silence_start: nan\nsilence_start: abc\nsilence_end: 2\n",
         std::nullopt,
         {}},
        {"two silences",
         "silence_start: 0\nsilence_end: 1\nsilence_start: 5\nsilence_end: 6.5\n",
         std::nullopt,
         {{0, 1}, {5, 6.5}}},
    };
    for (const Case& c : cases) {
        const Spans got = parse_silencedetect(c.report, c.end_of_audio);
        // Stops here on a wrong count, because the loop below uses the size of got to index want.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].start, c.want[i].start) << c.what;
            EXPECT_DOUBLE_EQ(got[i].end, c.want[i].end) << c.what;
        }
    }
}

TEST(SniporaSilencedetect, NumbersForFfmpegIgnoreTheLocale) {
    // Must live to the end of the test, so that the formatting and the parsing below both run
    // under it.
    const vireline::test::LocaleVirgule virgule;
    EXPECT_EQ(silencedetect_filter(-30.0, 0.4), "silencedetect=noise=-30dB:d=0.4");
    EXPECT_EQ(silencedetect_filter(-42.5, 0.25), "silencedetect=noise=-42.5dB:d=0.25");
    // A reader stopping at the point would give 2 instead of 2.25; at(0) throws if no span came
    // back.
    EXPECT_EQ(parse_silencedetect("silence_start: 1.5\nsilence_end: 2.25\n", std::nullopt).at(0).end, 2.25);
    const fondation::config::CutSettings settings;
    const auto args = used_audio_arguments("/x/clip.mov", 12.5, 3.25, settings, false);
    // The seek and the length carry three decimals, 12.5 giving 12.500, while the filter writes
    // 0.4 as it is. -ss stands before -i so that it seeks in the input, and the null output leaves
    // no media file behind.
    const std::vector<std::string> want = {"-hide_banner", "-nostats",    "-ss", "12.500",
                                           "-i",           "/x/clip.mov", "-t",  "3.250",
                                           "-map",         "0:a:0",       "-af", "silencedetect=noise=-30dB:d=0.4",
                                           "-f",           "null",        "-"};
    EXPECT_EQ(args, want);
}

}  // namespace
}  // namespace vireline::ostravel::snipora
