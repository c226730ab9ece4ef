#include "ostravel/resolve/images.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vireline::ostravel::resolve {

std::int64_t seconds_to_frames(double seconds, double rate) {
    // nearbyint rounds in the current mode, which is to-nearest-even unless someone changed it;
    // do not rely on that: round by hand.
    const double x = seconds * rate;
    double whole = std::floor(x);
    const double fraction = x - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return static_cast<std::int64_t>(whole);
}

double frames_to_seconds(double frames, double rate) { return frames / rate; }

double source_fps(const MediaPoolItem& item, double fallback) {
    if (!item) return fallback;
    auto n = Valeur(item.GetClipProperty("FPS")).nombre();
    return (n && *n > 0) ? *n : fallback;
}

std::string texte_cadence(double rate) {
    // Six significant digits whatever the process locale.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, rate, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

}  // namespace vireline::ostravel::resolve
