/*
 * Converts a frame rate into a whole time base with an NTSC flag, and reads a start timecode on
 * that base, rewriting its separators in one style.
 */
#include "ostravel/premiere/base_temps.h"

#include <cmath>

#include "ostravel/fondation/temps.h"

namespace vireline::ostravel::premiere {

BaseTemps base_temps(double cadence) {
    BaseTemps base;
    // Written as a negation so that NaN is refused too; such rates give the default, 25 without
    // NTSC.
    if (!(cadence > 0.0) || !std::isfinite(cadence)) return base;
    base.timebase = static_cast<int>(std::lround(cadence));
    if (base.timebase < 1) base.timebase = 1;
    // 29.97 lies within 0.006 of 30 × 1000/1001 and gets the flag; 24.99 is 0.015 away from 24.975
    // and does not. The second test keeps an exact low rate such as 5 from passing, 4.995 being so
    // close.
    const double ntsc = base.timebase * 1000.0 / 1001.0;
    // Rates come rounded to 3 decimals (29.97, 23.976, 59.94): allow that much.
    base.ntsc = std::fabs(cadence - ntsc) < 0.006 && std::fabs(cadence - base.timebase) > 0.01;
    return base;
}

std::optional<Timecode> lire_timecode(const std::string& texte, const BaseTemps& base) {
    if (texte.size() != 11) return std::nullopt;
    const fondation::Cadence cadence{base.ntsc ? base.timebase * 1000 : base.timebase, base.ntsc ? 1001 : 1};
    const auto lu = fondation::lire_timecode(texte, cadence);
    if (!lu) return std::nullopt;
    Timecode tc;
    tc.image = lu->images;
    tc.drop_frame = lu->drop_frame;
    // Premiere writes drop-frame labels with semicolons throughout ("00;04;43;15").
    tc.texte = texte;
    // Positions 2, 5 and 8 hold the separators of the 11-character label.
    for (std::size_t i = 2; i < tc.texte.size(); i += 3) tc.texte[i] = tc.drop_frame ? ';' : ':';
    return tc;
}

}  // namespace vireline::ostravel::premiere
