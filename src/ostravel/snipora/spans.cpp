/*
 * Computes what to keep of a clip by working on what to remove. merge_spans puts removals in order
 * and joins them, and invert_spans walks that ordered list to return the gaps. build_keep_segments
 * chains the two and feeds pieces that are too short back into the removals until the result is
 * stable.
 */
#include "ostravel/snipora/spans.h"

#include <algorithm>

namespace vireline::ostravel::snipora {

std::vector<Span> merge_spans(std::vector<Span> spans, double gap_s) {
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Span> merged;
    for (const Span& s : spans) {
        if (!merged.empty() && s.start <= merged.back().end + gap_s) {
            // The maximum matters when a span lies inside the previous one: 0–5 followed by 1–2
            // must stay 0–5.
            merged.back().end = std::max(merged.back().end, s.end);
        } else {
            merged.push_back(s);
        }
    }
    return merged;
}

std::vector<Span> pad_spans(const std::vector<Span>& spans, double before_s, double after_s) {
    std::vector<Span> padded;
    padded.reserve(spans.size());
    for (const Span& s : spans) padded.push_back({std::max(0.0, s.start - before_s), s.end + after_s});
    return padded;
}

std::vector<Span> shrink_for_edit_padding(const std::vector<Span>& spans, double padding_after_s,
                                          double padding_before_s) {
    std::vector<Span> shrunk;
    for (const Span& s : spans) {
        // A silence from 2.0 to 3.0 with 0.2 after and 0.1 before is cut from 2.2 to 2.9. One
        // shorter than both margins together ends up reversed and is dropped.
        const Span t{s.start + padding_after_s, s.end - padding_before_s};
        if (t.end > t.start) shrunk.push_back(t);
    }
    return shrunk;
}

std::vector<Span> invert_spans(const std::vector<Span>& remove_spans, double total_s) {
    std::vector<Span> keep;
    // The cursor is the end of what has been removed so far, and it never moves back. With a total
    // of 10, removing 2–4 and 9–12 keeps 0–2 and 4–9.
    double cursor = 0.0;
    for (const Span& r : remove_spans) {
        const double start = std::clamp(r.start, 0.0, total_s);
        const double end = std::clamp(r.end, 0.0, total_s);
        if (start > cursor) keep.push_back({cursor, start});
        cursor = std::max(cursor, end);
    }
    if (cursor < total_s) keep.push_back({cursor, total_s});
    return keep;
}

CutResult build_keep_segments(double media_duration_s, const std::vector<Span>& silence_spans,
                              const std::vector<Span>& filler_spans, const fondation::config::CutSettings& settings) {
    // Silences are merged before the margins are taken: shrunk separately, two touching silences
    // would leave a sliver of silence between them.
    std::vector<Span> removed =
        shrink_for_edit_padding(merge_spans(silence_spans), settings.padding_after, settings.padding_before);
    removed.insert(removed.end(), filler_spans.begin(), filler_spans.end());
    removed = merge_spans(std::move(removed));
    std::vector<Span> keep = invert_spans(removed, media_duration_s);

    // A piece too short to be worth a cut of its own goes with what surrounds it, until none is left.
    for (;;) {
        std::vector<Span> too_short;
        for (const Span& k : keep) {
            // A clip shorter than the minimum with nothing to remove is kept, not lost.
            const bool whole_clip = k.start <= 0.0 && k.end >= media_duration_s;
            if (k.duration() < settings.min_keep_duration && !whole_clip) too_short.push_back(k);
        }
        if (too_short.empty()) break;
        // With a minimum of 0.5, removing 1–2 and 2.3–4 leaves a piece of 0.3, which turns the
        // removal into 1–4.
        removed.insert(removed.end(), too_short.begin(), too_short.end());
        removed = merge_spans(std::move(removed));
        keep = invert_spans(removed, media_duration_s);
    }

    CutResult result;
    result.original_duration = media_duration_s;
    for (const Span& k : keep) result.kept_duration += k.duration();
    result.removed_duration = media_duration_s - result.kept_duration;
    result.keep_segments = std::move(keep);
    // Only what lies in the clip was removed from it.
    for (const Span& r : removed) {
        const Span c{std::clamp(r.start, 0.0, media_duration_s), std::clamp(r.end, 0.0, media_duration_s)};
        if (c.end > c.start) result.removed_spans.push_back(c);
    }
    return result;
}

}  // namespace vireline::ostravel::snipora
