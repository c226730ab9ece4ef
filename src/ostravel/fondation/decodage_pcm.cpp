/*
 * Turns the raw sample stream of an ffmpeg process into floats, chunk by chunk, as run hands them
 * over. The mono entry point only builds the argument list; the other one finds the program, runs
 * it and converts. The conversion state lives in locals captured by reference, which holds because
 * run returns only after its last callback.
 */
#include "ostravel/fondation/decodage_pcm.h"

#include <cstdint>

namespace vireline::ostravel::fondation {

std::vector<std::string> arguments_pcm_mono(const std::string& path, int sample_rate) {
    return {"-y",    "-hide_banner", "-loglevel", "error", "-i", path,  "-f",
            "s16le", "-acodec",      "pcm_s16le", "-ac",   "1",  "-ar", std::to_string(sample_rate),
            "-"};
}

DecodagePcm decoder_pcm_mono(const std::string& path, int sample_rate, const std::function<bool()>& should_stop) {
    return decoder_pcm_avec(arguments_pcm_mono(path, sample_rate), should_stop);
}

DecodagePcm decoder_pcm_avec(const std::vector<std::string>& arguments, const std::function<bool()>& should_stop) {
    DecodagePcm decoded;
    std::vector<std::string> command = {find_tool("ffmpeg")};
    command.insert(command.end(), arguments.begin(), arguments.end());

    // A chunk may end in the middle of a sample: its first byte waits for the next chunk.
    bool have_low_byte = false;
    unsigned char low_byte = 0;
    RunOptions options;
    // The raw bytes go only to the callback; keeping them too would hold the sound a second time.
    options.keep_stdout = false;
    options.should_stop = should_stop;
    options.on_stdout = [&](std::string_view chunk) {
        auto& out = decoded.echantillons;
        std::size_t i = 0;
        if (have_low_byte && !chunk.empty()) {
            // Low byte first: 0x00 0x80 makes 0x8000, which is -32768 as signed and -1.0 after the
            // division.
            const auto value = static_cast<std::int16_t>(
                static_cast<std::uint16_t>(low_byte | (static_cast<unsigned char>(chunk[0]) << 8)));
            out.push_back(static_cast<float>(value) / 32768.0f);
            have_low_byte = false;
            i = 1;
        }
        // A 5-byte chunk gives samples at 0 and 2 and leaves byte 4 for the next chunk. A lone
        // byte still held when the stream ends is dropped.
        for (; i + 1 < chunk.size(); i += 2) {
            const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(
                static_cast<unsigned char>(chunk[i]) | (static_cast<unsigned char>(chunk[i + 1]) << 8)));
            out.push_back(static_cast<float>(value) / 32768.0f);
        }
        if (i < chunk.size()) {
            low_byte = static_cast<unsigned char>(chunk[i]);
            have_low_byte = true;
        }
    };
    decoded.execution = run(command, options);
    return decoded;
}

}  // namespace vireline::ostravel::fondation
