/*
 * Runs ffmpeg over a sound and reads the silences out of its log, since silencedetect reports them
 * as text on the error stream. analyse_used_audio handles one stretch of a clip:
 * used_audio_arguments builds the command, the run yields the log and, on request, the samples,
 * and parse_silencedetect turns the log into spans. detect_silences does the same for a whole
 * file, without samples. ffprobe is called only after a failure, to tell a file without sound from
 * a real error.
 */
#include "ostravel/snipora/audio.h"

#include <cmath>
#include <stdexcept>

#include "ostravel/fondation/decodage_pcm.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"

namespace vireline::ostravel::snipora {

namespace fs = std::filesystem;

namespace {

// The number after `key` and optional blanks on `line`, when there is a finite one.
std::optional<double> value_after(std::string_view line, std::string_view key) {
    const auto at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + key.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // A key with no readable number after it counts as absent, so a damaged log line is skipped by
    // the parser and raises nothing.
    std::size_t used = 0;
    const auto value = fondation::lire_reel_debut(rest, &used);
    if (!value || used == 0 || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// ffmpeg at its default log level is chatty: its last lines say what went wrong.
std::string last_words(const std::string& errors) {
    constexpr std::size_t KEEP = 1500;
    if (errors.size() <= KEEP) return errors;
    // The cut moves forward to the next line break so that the message does not open in the middle
    // of a line. When the tail holds no break, exactly the last 1500 bytes are kept.
    const auto cut = errors.find('\n', errors.size() - KEEP);
    return "…" + errors.substr(cut == std::string::npos ? errors.size() - KEEP : cut);
}

// ffprobe prints one index per sound stream and succeeds even when there are none, so blank output
// means no sound. A failing ffprobe throws, which keeps an unreadable file from passing for a
// silent one.
bool has_sound_stream(const fs::path& source) {
    const fondation::RunResult probe =
        fondation::run({fondation::find_tool("ffprobe"), "-v", "error", "-select_streams", "a", "-show_entries",
                        "stream=index", "-of", "csv=p=0", source.string()});
    if (probe.returncode != 0) {
        throw std::runtime_error("ffprobe ne lit pas " + source.string() + " :\n" + last_words(probe.stderr_text));
    }
    return probe.stdout_text.find_first_not_of(" \t\r\n") != std::string::npos;
}

}  // namespace

std::string silencedetect_filter(double noise_floor_db, double min_duration_s) {
    return "silencedetect=noise=" + fondation::court(noise_floor_db) + "dB:d=" + fondation::court(min_duration_s);
}

std::vector<Span> parse_silencedetect(std::string_view ffmpeg_errors, std::optional<double> end_of_audio_s) {
    std::vector<Span> spans;
    // Not an optional: GCC 12 cannot see it set before it is read, and warns.
    bool is_pending = false;
    double pending = 0.0;
    while (!ffmpeg_errors.empty()) {
        // Carriage returns end a line too; a "\r\n" pair only adds an empty line, which matches
        // neither key.
        const auto eol = ffmpeg_errors.find_first_of("\r\n");
        const std::string_view line = ffmpeg_errors.substr(0, eol);
        ffmpeg_errors.remove_prefix(eol == std::string_view::npos ? ffmpeg_errors.size() : eol + 1);
        if (auto start = value_after(line, "silence_start:")) {
            is_pending = true;
            // A second start before any end replaces the first.
            pending = *start;
        } else if (auto end = value_after(line, "silence_end:")) {
            // An empty or backward span is dropped, yet the pending start is cleared all the same.
            if (is_pending && *end > pending) spans.push_back({pending, *end});
            is_pending = false;
        }
    }
    if (is_pending && end_of_audio_s && *end_of_audio_s > pending) spans.push_back({pending, *end_of_audio_s});
    return spans;
}

std::vector<std::string> used_audio_arguments(const fs::path& source, double start_s, double duration_s,
                                              const fondation::config::CutSettings& settings, bool with_samples) {
    // -ss stands before -i, so ffmpeg seeks in the input and its timestamps restart near zero: the
    // silences come out relative to start_s, not to the file. The log level is left at its default
    // because silencedetect writes at the info level; a quieter setting would empty the results
    // without any error.
    std::vector<std::string> args = {
        "-hide_banner", "-nostats",
        "-ss",          fondation::decimales(start_s, 3),
        "-i",           source.string(),
        "-t",           fondation::decimales(duration_s, 3),
        "-map",         "0:a:0",
        "-af",          silencedetect_filter(settings.silence_threshold_db, settings.min_silence_duration)};
    if (with_samples) {
        // Raw mono 16-bit samples go to standard output, leaving the error stream to the silence
        // report.
        args.insert(args.end(),
                    {"-ac", "1", "-ar", std::to_string(SPEECH_RATE_HZ), "-f", "s16le", "-acodec", "pcm_s16le", "-"});
    } else {
        // The null output still pulls the sound through the filter, but writes nothing.
        args.insert(args.end(), {"-f", "null", "-"});
    }
    return args;
}

UsedAudio analyse_used_audio(const fs::path& source, double start_s, double duration_s,
                             const fondation::config::CutSettings& settings, bool with_samples) {
    const std::vector<std::string> args = used_audio_arguments(source, start_s, duration_s, settings, with_samples);
    UsedAudio used;
    fondation::RunResult run;
    // Both branches use the same arguments; decoder_pcm_avec receives them without the program
    // name, whereas the plain run needs it in front.
    if (with_samples) {
        fondation::DecodagePcm decoded = fondation::decoder_pcm_avec(args);
        used.samples_16k = std::move(decoded.echantillons);
        run = std::move(decoded.execution);
    } else {
        std::vector<std::string> command = {fondation::find_tool("ffmpeg")};
        command.insert(command.end(), args.begin(), args.end());
        run = fondation::run(command);
    }
    if (run.returncode != 0) {
        // A file without sound fails the stream map: that is no error, only a clip to keep whole.
        if (!has_sound_stream(source)) return UsedAudio{false, {}, {}};
        throw std::runtime_error("ffmpeg a échoué sur " + source.string() + ":\n" + last_words(run.stderr_text));
    }
    // Times count from start_s, so the end of the sound is duration_s itself. In a 10 s stretch, a
    // silence opened at 8.5 and never closed becomes 8.5 to 10.
    used.silences = parse_silencedetect(run.stderr_text, duration_s);
    return used;
}

std::vector<Span> detect_silences(const fs::path& audio_path, double noise_floor_db, double min_duration_s,
                                  std::optional<double> duration_s) {
    const fondation::RunResult run =
        fondation::run({fondation::find_tool("ffmpeg"), "-hide_banner", "-nostats", "-i", audio_path.string(), "-af",
                        silencedetect_filter(noise_floor_db, min_duration_s), "-f", "null", "-"});
    std::vector<Span> spans = parse_silencedetect(run.stderr_text, duration_s);
    // A failed run is tolerated once it has reported a silence: the spans read before the failure
    // are returned.
    if (run.returncode != 0 && spans.empty()) {
        throw std::runtime_error("ffmpeg silencedetect a échoué sur " + audio_path.string() + ":\n" +
                                 last_words(run.stderr_text));
    }
    return spans;
}

}  // namespace vireline::ostravel::snipora
