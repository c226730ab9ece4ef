#pragma once
// The steps of assembly that other modules carry out: sentence markers on the speeches and
// colour layers over the timeline. Each is reached through one entry point; until its module
// exists here the entry point says so, and the summary reports the step as not done.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostravel/montage/habillage.h"
#include "ostravel/resolve/api.h"

namespace vireline::ostravel::montage {

// A step this build cannot carry out; its text tells the user so.
class EtapeIndisponible : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Transcription {
    int transcrits = 0;
    int phrases = 0;
    std::string document;
};

// Transcribes the speech sections placed on `timeline` and marks their sentences.
using Transcrire = std::function<Transcription(const resolve::Timeline& timeline,
                                               const std::vector<SectionPlacee>& paroles)>;
// Lays the colour layers over `timeline` (the timeline is then re-imported from an archive);
// answers the timeline that now holds the edit. Raises with the reason when it cannot, the
// edit then unchanged.
using PoserCalques = std::function<resolve::Timeline(const resolve::Resolve& resolve, const resolve::Project& projet,
                                                     const resolve::Timeline& timeline)>;

// The transcription raises EtapeIndisponible.
Transcription transcrire_paroles(const resolve::Timeline& timeline, const std::vector<SectionPlacee>& paroles);
// The colour layers at the default dose; the copy of the timeline from before the layers is
// deleted, since the assembly has just built it.
resolve::Timeline poser_calques(const resolve::Resolve& resolve, const resolve::Project& projet,
                                const resolve::Timeline& timeline);

}  // namespace vireline::ostravel::montage
