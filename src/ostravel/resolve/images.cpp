#include "ostravel/resolve/images.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "ostravel/fondation/nombres.h"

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

std::int64_t clip_start_frame(const MediaPoolItem& item) {
    if (!item) return 0;
    // A whole number written as such: "900000" counts, "900000.5" or "01:00:00:00" do not.
    const std::string text = item.GetClipProperty("Start");
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    size_t end = text.find_last_not_of(" \t\r\n") + 1;
    std::string digits = text.substr(i, end - i);
    size_t k = (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
    if (k == digits.size() || digits.find_first_not_of("0123456789", k) != std::string::npos) return 0;
    try {
        return std::stoll(digits);
    } catch (const std::exception&) {
        return 0;
    }
}

std::string texte_cadence(double rate) {
    return fondation::significatifs(rate, 6);
}

}  // namespace vireline::ostravel::resolve
