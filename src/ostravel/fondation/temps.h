#pragma once
// Editing time, in one place: frame rates as exact ratios (29.97 is 30000/1001), frames ↔ seconds
// with one rounding rule, timecode text ↔ frames (drop frame included), the nominal rate of a
// file (variable-rate phone clips included) and the rate a timeline takes for a set of clips.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vireline::ostravel::fondation {

// A frame rate as an exact ratio.
struct Cadence {
    std::int64_t numerateur = 25;
    std::int64_t denominateur = 1;

    double valeur() const { return static_cast<double>(numerateur) / static_cast<double>(denominateur); }
    // N × 1000/1001: 23.976, 29.97, 59.94 …
    bool ntsc() const { return denominateur == 1001; }
    // Frames counted per timecode second: 30 for 29.97, 24 for 23.976, 20 for 20.
    std::int64_t base_timecode() const;
    // As Resolve and the summaries write it: "25", "29.97", "23.976", "12.5".
    std::string texte() const;
    bool operator==(const Cadence&) const = default;
};

// The timeline rates Resolve offers (its project settings' list), in increasing order.
std::span<const Cadence> cadences_de_montage();
// The rates editors deliver in: 23.976, 24, 25, 29.97, 30, 50, 59.94, 60.
std::span<const Cadence> cadences_de_livraison();

// The editing rate within 0.1 % of `fps`, or nothing (10, 15, 20 fps, a variable-rate average).
std::optional<Cadence> cadence_de_montage(double fps);
// `fps` as a rate: the editing rate within 0.1 % when there is one, else the number itself to
// a thousandth (20 → 20/1, 12.5 → 25/2). 0 or less, or not a number, gives nothing.
std::optional<Cadence> cadence_de(double fps);

// A file's nominal rate from the two its container gives: the average (frames over duration)
// and the base rate (ffprobe's r_frame_rate). The base rate when it is an editing rate within
// 0.1 % of the average (an iPhone's 29.99 average under 30000/1001); else, when they agree, the
// average. When they do not (a variable-rate phone clip): a base rate at or above the average
// and at most 1.5 times it, taken to the nearest delivery rate unless it is an editing rate or
// below 23.976; otherwise (a field rate, a container's time base) the smallest delivery rate at
// or above the average, from 20 fps.
std::optional<Cadence> cadence_nominale(double moyenne_fps, double base_fps);
// The average and the base rate disagree by more than 0.1 %.
bool cadence_variable(double moyenne_fps, double base_fps);

// The one rounding rule of the product: seconds × rate to the nearest whole frame, a half to the
// even neighbour (0.5 s at 25 i/s gives 12, 0.54 s gives 14), whatever the process's rounding mode.
std::int64_t images_de_secondes(double secondes, double fps);
std::int64_t images_de_secondes(double secondes, const Cadence& cadence);
// frames ÷ rate, unrounded.
double secondes_d_images(double images, double fps);
double secondes_d_images(double images, const Cadence& cadence);

// A timecode read: its frame number at the rate and whether it counts in drop frame.
struct TimecodeLu {
    std::int64_t images = 0;
    bool drop_frame = false;
};

// Reads "hh:mm:ss:ff". A ";" anywhere, or "." / "," before the frames, marks drop frame, which
// only 29.97 and 59.94 keep (other rates read such a label as non-drop). Nothing for text that is
// not a timecode, minutes or seconds above 59, frames beyond the base, or a drop-frame label that
// does not exist (00:01:00;00).
std::optional<TimecodeLu> lire_timecode(std::string_view texte, const Cadence& cadence);
// "hh:mm:ss:ff" of a frame number (negative counts as 0); drop frame ("hh:mm:ss;ff") only at
// 29.97 and 59.94.
std::string ecrire_timecode(std::int64_t images, const Cadence& cadence, bool drop_frame = false);

// One clip as the choice of a timeline rate sees it.
struct ClipACadencer {
    std::string nom;
    double fps = 0;  // its nominal rate; 0 when unknown (sound only)
    double duree_s = 0;
};

struct ChoixCadence {
    Cadence cadence;
    std::string raison;               // why, in a sentence, for the summary
    std::vector<std::string> autres;  // the clips not at that rate, with theirs: "a.mp4 (50 i/s)"
};

// The rate of a timeline for `clips`: among the clips at a delivery rate (within 0.1 %), or at
// 16, 18 or a high editing rate exactly, the rate covering the most minutes (the first met on a
// tie). Clips at other rates (10, 15, 20 fps …) decide only when nothing else is there; then the
// smallest delivery rate at or above the rate covering the most minutes (the highest one beyond
// 60). `defaut` when no clip has a rate.
ChoixCadence choisir_cadence_timeline(const std::vector<ClipACadencer>& clips, const Cadence& defaut = {25, 1});
// The clips of `clips` whose rate is not `cadence`, with theirs: "a.mp4 (50 i/s)".
std::vector<std::string> hors_cadence(const std::vector<ClipACadencer>& clips, const Cadence& cadence);

}  // namespace vireline::ostravel::fondation
