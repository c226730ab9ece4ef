#pragma once
// Technical quality of a clip from ffmpeg's own analysis filters: sharpness (blurdetect),
// motion (signalstats YDIF) and exposure (signalstats YAVG), mixed by fixed weights.

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ostravel/fondation/config.h"

namespace vireline::ostravel::beat {

struct ShotScore {
    double sharpness = 0.0;
    double motion = 0.0;
    double brightness = 0.0;
    double composite = 0.0;
    // Why most of the clip cannot be used whatever its composite (UNUSABLE_REASONS); empty when usable.
    std::string unusable_reason;
};

inline constexpr const char* BIN_BEST = "Meilleurs plans";
inline constexpr const char* BIN_HIGH_ENERGY = "Haute énergie";
inline constexpr const char* BIN_CALM = "Plans calmes";
inline constexpr const char* BIN_REJECT = "Reject - Flou ou exposition";
inline constexpr const char* BIN_ERROR = "Non analyses";

// The four quality bins, in their fixed order.
const std::vector<std::string>& BIN_NAMES();
// The four bins then the error category: the order wherever categories are listed.
const std::vector<std::string>& CATEGORIES();

inline constexpr double BLUR_SCALE = 10.0;
inline constexpr double MOTION_SCALE = 8.0;

// A frame is unusable when its mean luma lies outside the exposure tolerance (its brightness is
// 0), or, well exposed, when it has no edge at all or edges three times as wide as the blur scale.
// A clip most of whose frames are unusable is rejected whatever its composite: the fixed weights
// alone let a sharp black frame or a blurred busy one score far above the rejection threshold.
inline constexpr double UNUSABLE_BLUR = 3.0 * BLUR_SCALE;
inline constexpr double UNUSABLE_SHARE = 0.5;  // more than this share of the frames
inline constexpr const char* REASON_DARK = "trop sombre";
inline constexpr const char* REASON_BRIGHT = "surexposé";
inline constexpr const char* REASON_BLUR = "flou";
// The reasons in the order they are listed and in which equal counts are decided.
inline constexpr std::array<const char*, 3> UNUSABLE_REASONS = {REASON_DARK, REASON_BRIGHT, REASON_BLUR};

// Raised when ffmpeg produced no measurement at all.
class NoMeasurementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The values ffmpeg's metadata=print wrote, in order of appearance. blurdetect prints nan for a
// frame without any edge (a lens cap, a fogged lens, a fully blurred image): it is kept as an
// infinite blur, whose sharpness is 0.
struct Measurements {
    std::vector<double> blur;
    std::vector<double> yavg;
    std::vector<double> ydif;
};

Measurements parse_measurements(std::string_view log);
ShotScore score_measurements(const Measurements& m, const fondation::config::BeatSettings& settings);
// The reason most of the measured frames are unusable, or empty (frames paired by their order).
std::string unusable_reason(const Measurements& m, const fondation::config::BeatSettings& settings);

// The exact ffmpeg argument vector of the scoring (without the program itself).
std::vector<std::string> scoring_arguments(const std::string& path, const fondation::config::BeatSettings& settings,
                                           std::optional<double> start_s = std::nullopt,
                                           std::optional<double> duration_s = std::nullopt);

// The scoring command with a second branch fed by the same decode, so that another reader of
// the clip's frames costs no decode of its own: `branch` is a filter chain taking the decoded
// video, whose frames go to the output described by `output_args` (format options and target);
// the measures end in a null sink inside the graph and are the same as the plain scoring's.
std::vector<std::string> scoring_arguments_with_branch(const std::string& path,
                                                       const fondation::config::BeatSettings& settings,
                                                       const std::string& branch,
                                                       const std::vector<std::string>& output_args);

// The score of a finished scoring run from its exit status and diagnostic text; raises like
// analyze_clip.
ShotScore score_from_run(const std::string& path, int returncode, const std::string& log,
                         const fondation::config::BeatSettings& settings = {});

// Scores the whole clip, or the slice [start, start + duration). Raises std::runtime_error
// when ffmpeg cannot read the clip, NoMeasurementError when nothing was measured.
ShotScore analyze_clip(const std::string& path, const fondation::config::BeatSettings& settings = {},
                       std::optional<double> start_s = std::nullopt, std::optional<double> duration_s = std::nullopt);

std::string classify_clip(const ShotScore& score, const fondation::config::BeatSettings& settings = {});

// A real as Python prints it: shortest form, always with a decimal point ("2.0", "0.15").
std::string python_float(double value);

}  // namespace vireline::ostravel::beat
