#pragma once
// Span arithmetic of the silence cutter: what to remove from a clip and what to keep, in
// seconds of the clip's own time (0 = the first second the timeline uses).

#include <vector>

#include "ostravel/fondation/config.h"

namespace vireline::ostravel::snipora {

struct Span {
    double start = 0.0;  // seconds
    double end = 0.0;    // seconds
    double duration() const { return end - start; }
    bool operator==(const Span&) const = default;
};

// Two spans closer than this are one.
inline constexpr double MERGE_TOLERANCE_S = 0.02;

struct CutResult {
    std::vector<Span> keep_segments;  // ordered
    std::vector<Span> removed_spans;  // ordered, merged
    double original_duration = 0.0;
    double kept_duration = 0.0;
    double removed_duration = 0.0;
};

// Ordered by start; a span starting at most `gap_s` after the last merged end joins it.
std::vector<Span> merge_spans(std::vector<Span> spans, double gap_s = MERGE_TOLERANCE_S);
// Each span widened: start − before (never below 0), end + after.
std::vector<Span> pad_spans(const std::vector<Span>& spans, double before_s, double after_s);
// A silence keeps `padding_after_s` after the speech that ends into it and `padding_before_s`
// before the speech that resumes; a silence too short for both is not cut at all.
std::vector<Span> shrink_for_edit_padding(const std::vector<Span>& spans, double padding_after_s,
                                          double padding_before_s);
// What [0, total] keeps once the ordered `remove_spans` (clamped into it) are taken out.
std::vector<Span> invert_spans(const std::vector<Span>& remove_spans, double total_s);

// The segments of a clip of `media_duration_s` to keep. `silence_spans` come from the
// silence detection and get the edit margins; `filler_spans` come from find_filler_spans,
// already padded and held clear of the neighbouring words, and are removed as they are (a
// margin taken out of a filler would leave half an "euh"). Pieces shorter than
// `min_keep_duration` are removed too, unless one covers the whole clip.
CutResult build_keep_segments(double media_duration_s, const std::vector<Span>& silence_spans,
                              const std::vector<Span>& filler_spans, const fondation::config::CutSettings& settings);

}  // namespace vireline::ostravel::snipora
