#pragma once
// Integrated loudness (ITU-R BS.1770, EBU R128) of a span of a sound file, read by ffmpeg's
// `ebur128` meter. A mono file is measured as it plays on a stereo bus, where Resolve sends it
// to both sides at full level (dual mono): 3 LU above what the meter reads of the lone channel.
// Used by the loudness balance and by the simulated Resolve's normaliser.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vireline::ostravel::fondation {

// Below this the meter's absolute gate leaves nothing: a silent span has no loudness.
inline constexpr double SONIE_SILENCE_LUFS = -69.9;

// The ffmpeg arguments (without the program) measuring [debut_s, debut_s + duree_s) of the
// first sound stream of `fichier`; a duree_s of 0 or less measures to the end. Every number
// written with a dot, whatever the locale.
std::vector<std::string> arguments_ebur128(const std::filesystem::path& fichier, double debut_s, double duree_s);

// The integrated loudness that ffmpeg printed: the last "lavfi.r128.I=" value of its standard
// output (three decimals), else the "I:" of the summary after the last "Integrated loudness"
// of its error output (one decimal). Nothing when neither holds a number.
std::optional<double> lire_sonie_integree(std::string_view sortie, std::string_view erreurs);

// Runs the meter; nothing when ffmpeg fails, the span is silent or holds no sound.
std::optional<double> mesurer_sonie(const std::filesystem::path& fichier, double debut_s, double duree_s);

// The integrated loudness of several spans played one after the other, from each span's own
// loudness and duration (energy mean weighted by duration): how pieces of one music sound
// together. Nothing when none has a loudness.
struct SonieMorceau {
    double lufs = 0;
    double duree_s = 0;
};
std::optional<double> sonie_ensemble(const std::vector<SonieMorceau>& morceaux);

}  // namespace vireline::ostravel::fondation
