#pragma once
// The sound a clip uses, read once with ffmpeg: its silences (silencedetect) and, when the words
// are wanted, its samples as 16 kHz mono for the recogniser, from the same decode.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostravel/fondation/config.h"
#include "ostravel/snipora/spans.h"

namespace vireline::ostravel::snipora {

inline constexpr int SPEECH_RATE_HZ = 16000;

// "silencedetect=noise=-30dB:d=0.4": the numbers in their shortest form, whatever the locale.
std::string silencedetect_filter(double noise_floor_db, double min_duration_s);

// The silences silencedetect reported in `ffmpeg_errors`. Starts and ends may be negative or in
// exponent form ("1.2e-05"); an end without a pending start is ignored; a start left open (an
// ffmpeg that does not close the silence reaching the end of the sound) is closed at
// `end_of_audio_s` when given, dropped otherwise.
std::vector<Span> parse_silencedetect(std::string_view ffmpeg_errors, std::optional<double> end_of_audio_s);

struct UsedAudio {
    bool has_audio = true;           // false: the file has no sound stream (nothing else is set)
    std::vector<Span> silences;      // seconds from `start_s`
    std::vector<float> samples_16k;  // only when asked for
};

// ffmpeg's arguments (without the program) for [start_s, start_s + duration_s) of the first
// sound stream of `source`.
std::vector<std::string> used_audio_arguments(const std::filesystem::path& source, double start_s, double duration_s,
                                              const fondation::config::CutSettings& settings, bool with_samples);

// Raises std::runtime_error (French, with ffmpeg's last words) when ffmpeg fails on a file
// that has sound; FFmpegNotFoundError when ffmpeg or ffprobe is missing.
UsedAudio analyse_used_audio(const std::filesystem::path& source, double start_s, double duration_s,
                             const fondation::config::CutSettings& settings, bool with_samples);

// The silences of a whole sound file. Raises std::runtime_error when ffmpeg fails and found none.
std::vector<Span> detect_silences(const std::filesystem::path& audio_path, double noise_floor_db = -30.0,
                                  double min_duration_s = 0.4, std::optional<double> duration_s = std::nullopt);

}  // namespace vireline::ostravel::snipora
