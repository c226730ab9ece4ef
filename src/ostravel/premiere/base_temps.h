#pragma once
// Frame rates as xmeml writes them (a whole time base and an NTSC flag) and the start timecode
// of a file in the same terms.

#include <cstdint>
#include <optional>
#include <string>

namespace vireline::ostravel::premiere {

struct BaseTemps {
    int timebase = 25;
    bool ntsc = false;
    bool operator==(const BaseTemps&) const = default;
};

// The rate to the nearest whole number, NTSC only when the rate lies near N × 1000/1001
// (29.97, 23.976, 59.94): a 24.99 fps phone clip is 25 without NTSC.
BaseTemps base_temps(double cadence);

// A start timecode as the file's `timecode` element holds it.
struct Timecode {
    std::string texte = "00:00:00:00";  // hh:mm:ss:ff; hh;mm;ss;ff when drop-frame
    std::int64_t image = 0;             // frame number counted at the time base
    bool drop_frame = false;
    bool operator==(const Timecode&) const = default;
};

// Reads "hh:mm:ss:ff" (any ";" marks drop-frame) at `base`. Drop-frame is kept only for
// NTSC rates of 30 or 60. Nothing for text that is not a timecode or frames beyond the base.
std::optional<Timecode> lire_timecode(const std::string& texte, const BaseTemps& base);

}  // namespace vireline::ostravel::premiere
