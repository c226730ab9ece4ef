#include "ostravel/resolve/images.h"

#include <charconv>
#include <cmath>
#include <string>

#include "ostravel/fondation/nombres.h"
#include "ostravel/fondation/statistiques.h"

namespace vireline::ostravel::resolve {

std::int64_t seconds_to_frames(double seconds, double rate) {
    return static_cast<std::int64_t>(fondation::arrondi_demi_pair(seconds * rate));
}

double frames_to_seconds(double frames, double rate) { return frames / rate; }

double source_fps(const MediaPoolItem& item, double fallback) {
    if (!item) return fallback;
    auto n = Valeur(item.GetClipProperty("FPS")).nombre();
    return (n && *n > 0) ? *n : fallback;
}

std::string texte_cadence(double rate) { return fondation::significatifs(rate, 6); }

double cadence_exacte(double rate) {
    if (!(rate > 0) || std::abs(rate - std::round(rate)) < 1e-6) return rate;
    const double nominale = std::round(rate * 1.001);
    const double ntsc = nominale * 1000.0 / 1001.0;
    return std::abs(rate - ntsc) < 0.005 ? ntsc : rate;
}

}  // namespace vireline::ostravel::resolve
