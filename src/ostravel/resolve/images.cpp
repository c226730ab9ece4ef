/*
 * Converts between seconds, frames and rates through the shared fondation helpers, adding
 * fallbacks for rates that are missing or not NTSC.
 */
#include "ostravel/resolve/images.h"

#include <charconv>
#include <cmath>
#include <string>

#include "ostravel/fondation/nombres.h"
#include "ostravel/fondation/temps.h"

namespace vireline::ostravel::resolve {

std::int64_t seconds_to_frames(double seconds, double rate) { return fondation::images_de_secondes(seconds, rate); }

double frames_to_seconds(double frames, double rate) { return fondation::secondes_d_images(frames, rate); }

double source_fps(const MediaPoolItem& item, double fallback) {
    if (!item) return fallback;
    // Zero and negative rates take the fallback too, so the result is positive whenever `fallback`
    // is.
    auto n = Valeur(item.GetClipProperty("FPS")).nombre();
    return (n && *n > 0) ? *n : fallback;
}

std::string texte_cadence(double rate) { return fondation::significatifs(rate, 6); }

double cadence_exacte(double rate) {
    const auto c = fondation::cadence_de_montage(rate);
    // A rate that is not recognised comes back unchanged, as 25 does.
    return c && c->ntsc() ? c->valeur() : rate;
}

}  // namespace vireline::ostravel::resolve
