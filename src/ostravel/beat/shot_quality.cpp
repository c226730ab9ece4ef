#include "ostravel/beat/shot_quality.h"

#include <cmath>
#include <numeric>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"

namespace vireline::ostravel::beat {

const std::vector<std::string>& BIN_NAMES() {
    static const std::vector<std::string> names = {BIN_BEST, BIN_HIGH_ENERGY, BIN_CALM, BIN_REJECT};
    return names;
}

const std::vector<std::string>& CATEGORIES() {
    static const std::vector<std::string> names = {BIN_BEST, BIN_HIGH_ENERGY, BIN_CALM, BIN_REJECT, BIN_ERROR};
    return names;
}

namespace {

bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

void collect(std::string_view log, std::string_view key, std::vector<double>& out) {
    for (size_t pos = log.find(key); pos != std::string_view::npos; pos = log.find(key, pos)) {
        pos += key.size();
        size_t end = pos;
        while (end < log.size() && is_number_char(log[end])) ++end;
        if (end > pos) {
            if (const auto value = fondation::lire_reel_debut(log.substr(pos, end - pos))) out.push_back(*value);
        }
        pos = end;
    }
}

double mean(const std::vector<double>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// The measures of the scoring: two frames a second, blur, light and change between frames.
std::string measure_chain(const fondation::config::BeatSettings& settings) {
    return "fps=" + python_float(settings.analysis_fps) + ",blurdetect,signalstats,metadata=print";
}

}  // namespace

std::string python_float(double value) {
    std::string text = fondation::court(value);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

Measurements parse_measurements(std::string_view log) {
    Measurements m;
    collect(log, "lavfi.blur=", m.blur);
    collect(log, "lavfi.signalstats.YAVG=", m.yavg);
    collect(log, "lavfi.signalstats.YDIF=", m.ydif);
    return m;
}

ShotScore score_measurements(const Measurements& m, const fondation::config::BeatSettings& settings) {
    if (m.blur.empty()) {
        throw NoMeasurementError("Aucune donnée d'analyse (clip trop court ou illisible).");
    }
    ShotScore s;
    s.sharpness = 1.0 / (1.0 + mean(m.blur) / BLUR_SCALE);
    const double d = m.ydif.empty() ? 0.0 : mean(m.ydif);
    s.motion = d / (d + MOTION_SCALE);
    const double y = m.yavg.empty() ? settings.target_brightness : mean(m.yavg);
    s.brightness = std::max(0.0, 1.0 - std::fabs(y - settings.target_brightness) / settings.brightness_tolerance);
    s.composite = settings.weight_sharpness * s.sharpness + settings.weight_motion * s.motion +
                  settings.weight_brightness * s.brightness;
    return s;
}

std::vector<std::string> scoring_arguments(const std::string& path, const fondation::config::BeatSettings& settings,
                                           std::optional<double> start_s, std::optional<double> duration_s) {
    std::vector<std::string> args = {"-y", "-hide_banner", "-loglevel", "info"};
    if (start_s) {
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
    args.push_back(measure_chain(settings));
    args.insert(args.end(), {"-f", "null", "-"});
    return args;
}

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
    args.insert(args.end(), output_args.begin(), output_args.end());
    return args;
}

ShotScore score_from_run(const std::string& path, int returncode, const std::string& log,
                         const fondation::config::BeatSettings& settings) {
    Measurements m = parse_measurements(log);
    if (returncode != 0 && m.blur.empty()) {
        throw std::runtime_error("ffmpeg n'a pas pu analyser " + path + ":\n" + log);
    }
    return score_measurements(m, settings);
}

ShotScore analyze_clip(const std::string& path, const fondation::config::BeatSettings& settings,
                       std::optional<double> start_s, std::optional<double> duration_s) {
    std::vector<std::string> command = {fondation::find_tool("ffmpeg")};
    auto args = scoring_arguments(path, settings, start_s, duration_s);
    command.insert(command.end(), args.begin(), args.end());
    fondation::RunResult result = fondation::run(command);
    return score_from_run(path, result.returncode, result.stderr_text, settings);
}

std::string classify_clip(const ShotScore& score, const fondation::config::BeatSettings& settings) {
    if (score.composite < settings.reject_below_score) return BIN_REJECT;
    if (score.composite >= settings.best_shot_threshold) return BIN_BEST;
    if (score.motion >= settings.high_motion_threshold) return BIN_HIGH_ENERGY;
    return BIN_CALM;
}

}  // namespace vireline::ostravel::beat
