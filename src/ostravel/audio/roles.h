#pragma once
// The roles of a timeline's sound and the loudness each is brought to: the voice in front,
// music and effects 7 LU under it, the cameras' own sound far behind.

#include <optional>
#include <string>
#include <vector>

namespace vireline::ostravel::audio {

struct Role {
    const char* nom;
    double cible_lufs;  // integrated loudness
};

// In the order the rules are tried (voice first) and the batches are run.
const std::vector<Role>& roles();
// The target of a role; nothing for an unknown name.
std::optional<double> cible(const std::string& role);

inline constexpr const char* VOIX = "voix";
inline constexpr const char* MUSIQUE = "musique";
inline constexpr const char* BRUITAGE = "bruitage";
inline constexpr const char* AMBIANCE = "ambiance";

// Sound-only media from this length on are music; shorter, effects.
inline constexpr double DUREE_MUSIQUE_S = 60.0;
// Limits of a gain we set: a near-silent rush pushed to its target is only noise.
inline constexpr double GAIN_MAX_DB = 12.0;
inline constexpr double GAIN_MIN_DB = -20.0;
// A measured clip within this of its target keeps its gain.
inline constexpr double TOLERANCE_LU = 1.0;

inline constexpr const char* MODE_NORMALISATION = "ITU-R BS.1770-4";
inline constexpr const char* CLE_GAIN = "AudioVolume";
// Fairlight's Dialogue Leveler, switched on for voice clips.
const std::vector<std::string>& cles_dialogue_leveler();

// The role of an audio clip: voice when it (or the video clip above it) is coloured "Violet" or
// its track's name holds, ignoring case, "voix", "voice", "micro", "mic", "dialogue",
// "discours" or "interview"; otherwise music or effects for sound-only media by length, and
// ambience for the sound of camera clips.
std::string role(bool son_seul, double duree_media_s, bool violet, const std::string& nom_piste);

}  // namespace vireline::ostravel::audio
