// The span arithmetic of the silence cutter, case by case: no ffmpeg, no Resolve.

#include <gtest/gtest.h>

#include "ostravel/snipora/spans.h"

namespace vireline::ostravel::snipora {
namespace {

using Spans = std::vector<Span>;

// Checks the span functions one at a time, then build_keep_segments, which turns a clip's silences
// and fillers into the pieces to keep. Results go through expect_spans, which compares them in
// order and allows 1e-9 s for rounding in the sums. Its ASSERT leaves only the helper, so a wrong
// count fails the test while the following cases still run.
void expect_spans(const Spans& got, const Spans& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].start, want[i].start, 1e-9) << what << " #" << i;
        EXPECT_NEAR(got[i].end, want[i].end, 1e-9) << what << " #" << i;
    }
}

TEST(SniporaSpans, MergePadShrinkAndInvert) {
    struct Case {
        const char* what;
        Spans got, want;
    };
    // The calls run while the table is built, before any comparison. Shrinking moves the start on
    // by 0.12 and the end back by 0.08, so 1.0–1.4 becomes 1.12–1.32 and 1.0–1.2 has nothing left.
    const Case cases[] = {
        {"closer than 0.02 s: one span", merge_spans({{1.0, 2.0}, {2.01, 3.0}}), {{1.0, 3.0}}},
        {"0.05 s apart: two spans", merge_spans({{1.0, 2.0}, {2.05, 3.0}}), {{1.0, 2.0}, {2.05, 3.0}}},
        {"unordered and nested", merge_spans({{5, 6}, {1, 4}, {2, 3}}), {{1, 4}, {5, 6}}},
        {"pad never below 0, end not capped",
         pad_spans({{0.03, 1.0}, {9.0, 9.99}}, 0.05, 0.05),
         {{0.0, 1.05}, {8.95, 10.04}}},
        {"0.4 s of silence leaves 0.2 s removed", shrink_for_edit_padding({{1.0, 1.4}}, 0.12, 0.08), {{1.12, 1.32}}},
        {"0.2 s or less vanishes", shrink_for_edit_padding({{1.0, 1.2}, {3.0, 3.1}}, 0.12, 0.08), {}},
        {"removed spans clamped into the clip", invert_spans({{-0.5, 1}, {9, 12}}, 10), {{1, 9}}},
        {"nothing removed: the whole clip", invert_spans({}, 4), {{0, 4}}},
        {"overlapping removed spans", invert_spans({{1, 3}, {2, 2.5}, {4, 5}}, 6), {{0, 1}, {3, 4}, {5, 6}}},
    };
    for (const Case& c : cases) expect_spans(c.got, c.want, c.what);
}

TEST(SniporaSpans, KeepSegmentsFromSilencesAndFillers) {
    const fondation::config::CutSettings defaults;
    struct Case {
        const char* what;
        double duration;
        Spans silences, fillers;
        Spans keep;
    };
    // With the default margins, silences at 0–2 and 8–10 shrink to 0.12–1.92 and 8.12–9.92. The
    // 0.12 s and 0.08 s left at the two ends are too short to keep, so only 1.92–8.12 stays.
    const Case cases[] = {
        {"no silence: the whole clip", 10, {}, {}, {{0, 10}}},
        {"a pause in the middle keeps its margins", 10, {{4, 6}}, {}, {{0, 4.12}, {5.92, 10}}},
        {"silence at both ends: the short margins go too", 10, {{0, 2}, {8, 10}}, {}, {{1.92, 8.12}}},
        {"a 0.1 s piece between two cuts goes with them", 10, {{2, 3}}, {{3.02, 3.5}}, {{0, 2.12}, {3.5, 10}}},
        {"a whole clip shorter than 0.15 s stays", 0.1, {}, {}, {{0, 0.1}}},
        {"a filler is removed as given, not shrunk", 10, {}, {{4.95, 5.35}}, {{0, 4.95}, {5.35, 10}}},
        {"a filler beside a pause joins it", 10, {{2, 3}}, {{2.9, 3.4}}, {{0, 2.12}, {3.4, 10}}},
        {"all silent: nothing kept", 5, {{0, 5}}, {}, {}},
    };
    for (const Case& c : cases) {
        const CutResult r = build_keep_segments(c.duration, c.silences, c.fillers, defaults);
        expect_spans(r.keep_segments, c.keep, c.what);
        double kept = 0;
        for (const Span& k : r.keep_segments) kept += k.duration();
        EXPECT_NEAR(r.kept_duration, kept, 1e-9) << c.what;
        EXPECT_NEAR(r.removed_duration, c.duration - kept, 1e-9) << c.what;
        // What is removed and what is kept never overlap and together make the clip.
        double removed = 0;
        for (const Span& s : r.removed_spans) {
            removed += s.duration();
            for (const Span& k : r.keep_segments) EXPECT_TRUE(s.end <= k.start || s.start >= k.end) << c.what;
        }
        // Holds only if the short pieces dropped from the keep list are counted in removed_spans,
        // and if no two removed spans overlap, since a shared stretch would be summed twice.
        EXPECT_NEAR(removed + kept, c.duration, 1e-9) << c.what;
    }
}

}  // namespace
}  // namespace vireline::ostravel::snipora
