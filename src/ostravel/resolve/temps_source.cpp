#include "ostravel/resolve/temps_source.h"

#include <algorithm>
#include <cmath>

#include "ostravel/resolve/images.h"

namespace vireline::ostravel::resolve {

namespace {

bool memes_cadences(double a, double b) { return std::fabs(a - b) < 0.0005; }

}  // namespace

SourceSeconds source_seconds(const TimelineItem& item, double timeline_fps, const std::string& track_type) {
    const double clip_fps = source_fps(item.GetMediaPoolItem(), timeline_fps);
    if (!item.offre("GetSourceStartFrame")) {
        // Before 19.1 only the left offset and the duration are there: the item is taken at
        // 100 % (a retimed one cannot be told apart).
        const double offset = static_cast<double>(item.GetLeftOffset());
        SourceSeconds out;
        out.in_s = track_type == "audio" ? offset / timeline_fps : offset / clip_fps;
        out.out_s = out.in_s + static_cast<double>(item.GetDuration()) / timeline_fps;
        return out;
    }
    const std::int64_t debut = item.GetSourceStartFrame();
    std::int64_t fin = item.GetSourceEndFrame();
    const bool inverse = fin < debut;
    if (!memes_cadences(clip_fps, timeline_fps)) fin += inverse ? -1 : 1;  // inclusive across rates

    const double span_s = static_cast<double>(fin - debut) / clip_fps;
    const double duree_s = static_cast<double>(item.GetDuration()) / timeline_fps;
    // Across rates the placed length is rounded down: up to a frame short of the source span.
    const double tolerance_s = 1.0 / timeline_fps + 1.0 / clip_fps;
    SourceSeconds out;
    out.retimed = inverse || std::fabs(span_s - duree_s) > tolerance_s;
    if (out.retimed) {
        out.in_s = static_cast<double>(debut) / clip_fps;
        out.out_s = static_cast<double>(fin) / clip_fps;
        return out;
    }
    // GetLeftOffset is exactly the frame sent; a sound item counts it in the timeline's rate.
    const double offset = static_cast<double>(item.GetLeftOffset());
    out.in_s = track_type == "audio" ? offset / timeline_fps : offset / clip_fps;
    out.out_s = out.in_s + span_s;
    return out;
}

std::optional<AppendFrames> append_frames(const MediaPoolItem& clip, double in_s, double out_s, double timeline_fps) {
    const double fps = source_fps(clip, timeline_fps);
    AppendFrames r;
    r.startFrame = std::max<std::int64_t>(0, seconds_to_frames(in_s, fps));
    r.endFrame = seconds_to_frames(out_s, fps);
    const auto frames = Valeur(clip ? clip.GetClipProperty("Frames") : std::string()).nombre();
    if (frames && *frames > 0) r.endFrame = std::min(r.endFrame, static_cast<std::int64_t>(*frames) - 1);
    if (r.endFrame <= r.startFrame) return std::nullopt;
    return r;
}

}  // namespace vireline::ostravel::resolve
