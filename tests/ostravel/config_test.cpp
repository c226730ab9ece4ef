/*
 * Pins the filler-word sets, the union given to other language codes, and some default settings,
 * so a changed list or default fails on a number.
 */
#include <gtest/gtest.h>

#include "ostravel/fondation/config.h"

namespace vireline::ostravel::fondation::config {
namespace {

TEST(FillerWords, SetsPerLanguageAndUnion) {
    EXPECT_EQ(get_filler_words("fr").size(), 17u);
    EXPECT_EQ(get_filler_words("en").size(), 14u);
    // Neither "de" nor an empty code selects a single language, so both get the union: 17 + 14 - 1
    // shared word = 30.
    EXPECT_EQ(get_filler_words("de").size(), 30u);  // "hmm" is in both
    EXPECT_EQ(get_filler_words("").size(), 30u);
    EXPECT_TRUE(get_filler_words("fr").count("tu vois ce que je veux dire"));
}

TEST(FillerWords, ReturnsAFreshCopy) {
    auto words = get_filler_words("en");
    words.insert("zzz");
    words.erase("um");
    EXPECT_EQ(get_filler_words("en").size(), 14u);
    // One insertion and one removal leave the size at 14, so only this lookup would show that the
    // edits had reached the shared set.
    EXPECT_TRUE(get_filler_words("en").count("um"));
}

TEST(SettingsRecords, Defaults) {
    BeatSettings beat;
    EXPECT_DOUBLE_EQ(beat.analysis_fps, 2.0);
    EXPECT_FALSE(beat.bpm_override.has_value());
    EXPECT_FALSE(beat.max_uses_per_clip.has_value());
    CutSettings cut;
    EXPECT_EQ(cut.whisper_model, "small");
    EXPECT_EQ(cut.subtitle_max_chars, 42);
    MulticamSettings multicam;
    EXPECT_DOUBLE_EQ(multicam.min_sync_score, 0.35);
    EXPECT_EQ(multicam.variety_window, 4);
}

}  // namespace
}  // namespace vireline::ostravel::fondation::config
