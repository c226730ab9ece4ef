/*
 * Scores a clip by running ffmpeg's analysis filters over it and reading the values they print to
 * the log. The path is: build the argument vector, run it, collect the printed values into
 * Measurements, turn them into a ShotScore, then let classify_clip choose a bin. A caller that
 * runs ffmpeg itself can take the arguments from scoring_arguments or
 * scoring_arguments_with_branch and hand the exit status and log to score_from_run, which
 * analyze_clip also ends with. The blur list is the reference for how many frames were measured.
 */
#include "ostravel/beat/shot_quality.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numeric>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"

namespace vireline::ostravel::beat {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& BIN_NAMES() {
    static const std::vector<std::string> names = {BIN_BEST, BIN_HIGH_ENERGY, BIN_CALM, BIN_REJECT};
    return names;
}

const std::vector<std::string>& CATEGORIES() {
    static const std::vector<std::string> names = {BIN_BEST, BIN_HIGH_ENERGY, BIN_CALM, BIN_REJECT, BIN_ERROR};
    return names;
}

namespace {

// Only marks how far a number may reach; whether the text really is one is left to
// lire_reel_debut.
bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// blurdetect's text for a frame without edges: "nan", "-nan", "inf" or "-inf" (case as printed).
bool no_edge_text(std::string_view text) {
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    auto starts = [&](std::string_view word) {
        if (text.size() < word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
        }
        return true;
    };
    return starts("nan") || starts("inf");
}

// Appends the value after each occurrence of the key, in log order. Text that does not read as a
// number adds nothing, except that with no_edge_is_infinite a nan or inf is stored as infinity.
void collect(std::string_view log, std::string_view key, std::vector<double>& out, bool no_edge_is_infinite = false) {
    for (size_t pos = log.find(key); pos != std::string_view::npos; pos = log.find(key, pos)) {
        pos += key.size();
        // Keeping an entry for an edgeless frame preserves the position of the later ones, which
        // unusable_reason pairs with the light values by index.
        if (no_edge_is_infinite && no_edge_text(log.substr(pos))) {
            out.push_back(std::numeric_limits<double>::infinity());
            continue;
        }
        size_t end = pos;
        while (end < log.size() && is_number_char(log[end])) ++end;
        if (end > pos) {
            if (const auto value = fondation::lire_reel_debut(log.substr(pos, end - pos))) out.push_back(*value);
        }
        pos = end;
    }
}

double mean(const std::vector<double>& v) {
    // The list must not be empty, or this divides zero by zero; callers test for that first.
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// The measures of the scoring: two frames a second, blur, light and change between frames.
// `keep_last`: the rate filter also passes the last frame on, for a clip shorter than one interval.
std::string measure_chain(const fondation::config::BeatSettings& settings, bool keep_last = false) {
    // The order matters: fps comes first so that only the sampled frames are measured, and
    // metadata=print comes last because it prints what the filters before it attached to the
    // frame.
    return "fps=" + python_float(settings.analysis_fps) + (keep_last ? ":eof_action=pass" : "") +
           ",blurdetect,signalstats,metadata=print";
}

std::vector<std::string> arguments_with_chain(const std::string& path, const std::string& chain,
                                              std::optional<double> start_s, std::optional<double> duration_s) {
    // The info level is needed because metadata=print writes its lines at that level; a quieter
    // one would leave nothing to parse.
    std::vector<std::string> args = {"-y", "-hide_banner", "-loglevel", "info"};
    if (start_s) {
        // Placed before -i, -ss seeks in the input, so the later -t counts its duration from that
        // point.
        args.push_back("-ss");
        args.push_back(fondation::decimales(*start_s, 3));
    }
    args.push_back("-i");
    args.push_back(path);
    if (duration_s) {
        args.push_back("-t");
        args.push_back(fondation::decimales(*duration_s, 3));
    }
    args.push_back("-vf");
    args.push_back(chain);
    // The null output discards the frames; only the log matters.
    args.insert(args.end(), {"-f", "null", "-"});
    return args;
}

fondation::RunResult run_scoring(const std::vector<std::string>& args) {
    std::vector<std::string> command = {fondation::find_tool("ffmpeg")};
    command.insert(command.end(), args.begin(), args.end());
    return fondation::run(command);
}

}  // namespace

std::string python_float(double value) {
    std::string text = fondation::court(value);
    // A whole value such as "2" becomes "2.0". Text with a point or an exponent stays as it is,
    // and the n in the search set leaves "nan" and "inf" alone.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

Measurements parse_measurements(std::string_view log) {
    Measurements m;
    collect(log, "lavfi.blur=", m.blur, true);
    collect(log, "lavfi.signalstats.YAVG=", m.yavg);
    collect(log, "lavfi.signalstats.YDIF=", m.ydif);
    return m;
}

ShotScore score_measurements(const Measurements& m, const fondation::config::BeatSettings& settings) {
    if (m.blur.empty()) {
        throw NoMeasurementError("Aucune donnée d'analyse (clip trop court ou illisible).");
    }
    ShotScore s;
    // Frames without edges have sharpness 0; the others follow the scale on their mean blur. With
    // every frame measured this is 1 / (1 + mean(blur) / scale).
    std::vector<double> edged;
    for (double b : m.blur) {
        // A single infinite blur would make the mean infinite and hide the other frames; edgeless
        // frames lower the share below instead.
        if (std::isfinite(b)) edged.push_back(b);
    }
    if (!edged.empty()) {
        // With 4 frames, one edgeless and the others at a mean blur of 10, the share is 0.75 and
        // the sharpness 0.75 / (1 + 1) = 0.375.
        const double share = static_cast<double>(edged.size()) / static_cast<double>(m.blur.size());
        s.sharpness = share / (1.0 + mean(edged) / BLUR_SCALE);
    }
    const double d = m.ydif.empty() ? 0.0 : mean(m.ydif);
    // Rises from 0 towards 1 without reaching it: a mean change of 8 gives 0.5 and one of 24 gives
    // 0.75.
    s.motion = d / (d + MOTION_SCALE);
    const double y = m.yavg.empty() ? settings.target_brightness : mean(m.yavg);
    // Falls in a straight line on both sides of the target and stops at 0. With a target of 120
    // and a tolerance of 80, a mean of 160 gives 0.5.
    s.brightness = std::max(0.0, 1.0 - std::fabs(y - settings.target_brightness) / settings.brightness_tolerance);
    s.composite = settings.weight_sharpness * s.sharpness + settings.weight_motion * s.motion +
                  settings.weight_brightness * s.brightness;
    // The reason is stored beside the composite, which keeps its value; classify_clip looks at the
    // reason first.
    s.unusable_reason = unusable_reason(m, settings);
    return s;
}

std::string unusable_reason(const Measurements& m, const fondation::config::BeatSettings& settings) {
    // One counter per entry of UNUSABLE_REASONS, in the same order. The branches below exclude
    // each other, so a frame counts for one reason at most.
    std::array<std::size_t, UNUSABLE_REASONS.size()> counts{};
    for (std::size_t i = 0; i < m.blur.size(); ++i) {
        // A frame without a light measure counts as well exposed, as the brightness does.
        const double y = i < m.yavg.size() ? m.yavg[i] : settings.target_brightness;
        if (y <= settings.target_brightness - settings.brightness_tolerance) {
            ++counts[0];
        } else if (y >= settings.target_brightness + settings.brightness_tolerance) {
            ++counts[1];
        } else if (!std::isfinite(m.blur[i]) || m.blur[i] >= UNUSABLE_BLUR) {
            ++counts[2];  // a dark frame has no edges either: its darkness is the reason
        }
    }
    const std::size_t unusable = counts[0] + counts[1] + counts[2];
    // Exactly half is still usable: of 10 frames, 5 unusable ones pass and 6 do not. Without any
    // frame, 0 <= 0 also returns no reason.
    if (static_cast<double>(unusable) <= UNUSABLE_SHARE * static_cast<double>(m.blur.size())) return "";
    // With 3 dark and 3 blurred frames out of 10, the clip is reported as dark.
    const auto most = std::max_element(counts.begin(), counts.end());  // first of equal counts
    return UNUSABLE_REASONS[static_cast<std::size_t>(most - counts.begin())];
}

std::vector<std::string> scoring_arguments(const std::string& path, const fondation::config::BeatSettings& settings,
                                           std::optional<double> start_s, std::optional<double> duration_s) {
    return arguments_with_chain(path, measure_chain(settings), start_s, duration_s);
}

// Always covers the whole clip, as it takes no start or duration. split hands the same decoded
// frames to both branches.
std::vector<std::string> scoring_arguments_with_branch(const std::string& path,
                                                       const fondation::config::BeatSettings& settings,
                                                       const std::string& branch,
                                                       const std::vector<std::string>& output_args) {
    // A simple filter graph may hold sinks of its own: the measures end in nullsink and the
    // branch is the graph's one output, so the input stream is chosen as for the plain scoring.
    std::vector<std::string> args = {
        "-y",        "-hide_banner",
        "-loglevel", "info",
        "-i",        path,
        "-vf",       "split[mesures][branche];[mesures]" + measure_chain(settings) + ",nullsink;[branche]" + branch};
    // ffmpeg applies options to the output named after them, so the format options and their
    // target must close the command.
    args.insert(args.end(), output_args.begin(), output_args.end());
    return args;
}

ShotScore score_from_run(const std::string& path, int returncode, const std::string& log,
                         const fondation::config::BeatSettings& settings) {
    Measurements m = parse_measurements(log);
    // A failed run that still printed blur values is scored on those. A run that succeeded without
    // any goes on to score_measurements, which raises NoMeasurementError.
    if (returncode != 0 && m.blur.empty()) {
        throw std::runtime_error("ffmpeg n'a pas pu analyser " + path + ":\n" + log);
    }
    return score_measurements(m, settings);
}

ShotScore analyze_clip(const std::string& path, const fondation::config::BeatSettings& settings,
                       std::optional<double> start_s, std::optional<double> duration_s) {
    fondation::RunResult result = run_scoring(scoring_arguments(path, settings, start_s, duration_s));
    // Only a successful run is tried again; after a failure the first log is kept for the error
    // message.
    if (result.returncode == 0 && parse_measurements(result.stderr_text).blur.empty()) {
        // A clip (or slice) shorter than one analysis interval: the rate filter kept no frame.
        result = run_scoring(arguments_with_chain(path, measure_chain(settings, true), start_s, duration_s));
    }
    return score_from_run(path, result.returncode, result.stderr_text, settings);
}

// The order of the tests decides: an unusable clip is rejected even with a high composite, and a
// clip that reaches the best threshold goes there even when its motion is high too.
std::string classify_clip(const ShotScore& score, const fondation::config::BeatSettings& settings) {
    if (!score.unusable_reason.empty()) return BIN_REJECT;
    if (score.composite < settings.reject_below_score) return BIN_REJECT;
    if (score.composite >= settings.best_shot_threshold) return BIN_BEST;
    if (score.motion >= settings.high_motion_threshold) return BIN_HIGH_ENERGY;
    return BIN_CALM;
}

}  // namespace vireline::ostravel::beat
