#pragma once
// The speech clips of an edit transcribed one after the other, each once, for the assembly in
// Resolve and the Premiere export alike.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ostravel/parole/document.h"

namespace vireline::ostravel::parole {

struct ClipsTranscrits {
    std::vector<ClipTranscrit> clips;    // in order of first use
    std::vector<std::string> remarques;  // "X : pas de transcription, reason." for a clip without sound
};

// Before clip n (from 1) of `total` distinct clips.
using AvantChaqueClip = std::function<void(int n, int total)>;

// Each clip once (paths compared in composed Unicode form), in the order given, language
// detected. Raises when a clip's sound cannot be read or the recogniser fails (a missing model
// included); a clip without sound is not an error.
ClipsTranscrits transcrire_clips(const std::vector<std::filesystem::path>& clips, const FabriqueMoteur& moteur,
                                 const AvantChaqueClip& avant_chaque);

}  // namespace vireline::ostravel::parole
