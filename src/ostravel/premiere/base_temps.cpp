#include "ostravel/premiere/base_temps.h"

#include <cmath>
#include <cstdio>

namespace vireline::ostravel::premiere {

BaseTemps base_temps(double cadence) {
    BaseTemps base;
    if (!(cadence > 0.0) || !std::isfinite(cadence)) return base;
    base.timebase = static_cast<int>(std::lround(cadence));
    if (base.timebase < 1) base.timebase = 1;
    const double ntsc = base.timebase * 1000.0 / 1001.0;
    // Rates come rounded to 3 decimals (29.97, 23.976, 59.94): allow that much.
    base.ntsc = std::fabs(cadence - ntsc) < 0.006 && std::fabs(cadence - base.timebase) > 0.01;
    return base;
}

std::optional<Timecode> lire_timecode(const std::string& texte, const BaseTemps& base) {
    if (texte.size() != 11) return std::nullopt;
    int champs[4] = {0, 0, 0, 0};
    bool marque_drop = false;
    for (int k = 0; k < 4; ++k) {
        const char a = texte[k * 3], b = texte[k * 3 + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
        champs[k] = (a - '0') * 10 + (b - '0');
        if (k < 3) {
            const char sep = texte[k * 3 + 2];
            if (sep != ':' && sep != ';' && !(k == 2 && (sep == '.' || sep == ','))) return std::nullopt;
            if (sep != ':') marque_drop = true;
        }
    }
    const int hh = champs[0], mm = champs[1], ss = champs[2], ff = champs[3];
    if (mm > 59 || ss > 59 || ff >= base.timebase) return std::nullopt;
    Timecode tc;
    tc.drop_frame = marque_drop && base.ntsc && base.timebase % 30 == 0;
    const std::int64_t minutes = hh * 60 + mm;
    tc.image = (minutes * 60 + ss) * base.timebase + ff;
    if (tc.drop_frame) {
        const int sautees = 2 * (base.timebase / 30);                      // frame numbers skipped each minute
        if (ss == 0 && ff < sautees && mm % 10 != 0) return std::nullopt;  // no such label
        tc.image -= sautees * (minutes - minutes / 10);
    }
    char tampon[48];
    // Premiere writes drop-frame labels with semicolons throughout ("00;04;43;15").
    const char sep = tc.drop_frame ? ';' : ':';
    std::snprintf(tampon, sizeof tampon, "%02d%c%02d%c%02d%c%02d", hh, sep, mm, sep, ss, sep, ff);
    tc.texte = tampon;
    return tc;
}

}  // namespace vireline::ostravel::premiere
