#pragma once
// Mono 16-bit sound decoded by ffmpeg into reals, converted while ffmpeg streams it so that an
// hour of sound never sits in memory twice.

#include <functional>
#include <string>
#include <vector>

#include "ostravel/fondation/ffmpeg.h"

namespace vireline::ostravel::fondation {

struct DecodagePcm {
    std::vector<float> echantillons;  // in [-1, 1)
    RunResult execution;              // exit status and error output (standard output not kept)
};

// The ffmpeg arguments (without the program) that write `path`'s sound as raw mono
// little-endian 16-bit samples at `sample_rate` on standard output.
std::vector<std::string> arguments_pcm_mono(const std::string& path, int sample_rate);

// Runs ffmpeg (found by find_tool) with those arguments. Does not interpret the exit status.
// `should_stop`, when given, is polled and kills ffmpeg when it answers true.
DecodagePcm decoder_pcm_mono(const std::string& path, int sample_rate, const std::function<bool()>& should_stop = {});

// Runs ffmpeg with `arguments` (without the program), which must write raw mono little-endian
// 16-bit samples on standard output; its error output is kept whole for filters that report there.
DecodagePcm decoder_pcm_avec(const std::vector<std::string>& arguments, const std::function<bool()>& should_stop = {});

}  // namespace vireline::ostravel::fondation
