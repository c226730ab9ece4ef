#pragma once
// Default settings records of the timeline tools, and the filler-word lists of the cutter.
// Create a record and override fields by name; there is no settings file.

#include <map>
#include <optional>
#include <set>
#include <string>

namespace vireline::ostravel::fondation::config {

struct CutSettings {
    double silence_threshold_db = -30.0;
    double min_silence_duration = 0.4;  // seconds
    double padding_before = 0.08;       // seconds
    double padding_after = 0.12;        // seconds
    double min_keep_duration = 0.15;    // seconds
    bool remove_filler_words = false;
    double filler_padding = 0.05;  // seconds
    bool generate_subtitles = false;
    int subtitle_max_chars = 42;
    int subtitle_max_words = 8;
    std::string whisper_model = "small";
    std::string whisper_language = "fr";
};

struct BeatSettings {
    double min_bpm = 40.0;
    double max_bpm = 240.0;
    std::optional<double> bpm_override;
    double cut_every_n_beats = 1.0;
    double min_slot_duration = 0.15;  // seconds
    double analysis_fps = 2.0;        // frames per second
    double weight_sharpness = 0.5;
    double weight_motion = 0.3;
    double weight_brightness = 0.2;
    double target_brightness = 128.0;    // luma 0-255
    double brightness_tolerance = 90.0;  // luma
    double reject_below_score = 0.15;
    double best_shot_threshold = 0.65;
    double high_motion_threshold = 0.6;
    int variety_cooldown = 2;
    std::optional<int> max_uses_per_clip;
};

struct MulticamSettings {
    double min_bpm = 40.0;
    double max_bpm = 240.0;
    std::optional<double> bpm_override;
    double shot_length_scale = 1.0;
    double min_shot_duration = 0.8;  // seconds
    double max_shot_duration = 8.0;  // seconds
    int variety_window = 4;
    double quiet_below = 0.3;
    double loud_above = 0.65;
    double smooth_seconds = 1.0;  // seconds
    double min_sync_score = 0.35;
    double warn_sync_score = 0.6;
};

// Lower-case filler words and phrases per language ("fr", "en").
const std::map<std::string, std::set<std::string>>& FILLER_WORDS();

// A fresh copy of the set of `language`; for any other code the union of both.
std::set<std::string> get_filler_words(const std::string& language);

}  // namespace vireline::ostravel::fondation::config
