#pragma once
// The steps of assembly that other modules carry out: sentence markers on the speeches and
// colour layers over the timeline. Each is reached through one entry point; when its module
// does not exist here the entry point says so, and the summary reports the step as not done.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostravel/montage/habillage.h"
#include "ostravel/montage/segments.h"
#include "ostravel/resolve/api.h"

namespace vireline::ostravel::montage {

// A step this build cannot carry out; its text tells the user so.
class EtapeIndisponible : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Transcription {
    int transcrits = 0;                  // speech clips transcribed
    int phrases = 0;                     // sentence markers Resolve accepted
    std::string document;                // the transcription document, or empty
    std::vector<std::string> remarques;  // clips that could not be heard, and why
};

// Transcribes the speech sections placed on `timeline` and marks their sentences.
using Transcrire = std::function<Transcription(
    const resolve::Timeline& timeline, const std::vector<SectionPlacee>& paroles, const Progression& progression)>;
// Lays the colour layers over `timeline` (the timeline is then re-imported from an archive);
// answers the timeline that now holds the edit. Raises with the reason when it cannot, the
// edit then unchanged.
using PoserCalques = std::function<resolve::Timeline(const resolve::Resolve& resolve, const resolve::Project& projet,
                                                     const resolve::Timeline& timeline)>;

// Every clip of the speech sections transcribed once with the process's speech engine (the
// language detected), the document written into the first section's folder, the sentence
// markers placed on the sections' items. Progress before each clip: (n, count, "Transcription
// des prises de parole (n/count)"). A clip without sound is listed "(aucune parole)" with its
// reason and named in `remarques`. Raises when a clip's sound cannot be read or the recogniser
// fails (a missing model included).
Transcription transcrire_paroles(const resolve::Timeline& timeline, const std::vector<SectionPlacee>& paroles,
                                 const Progression& progression);
// The colour layers at the default dose; the copy of the timeline from before the layers is
// deleted, since the assembly has just built it.
resolve::Timeline poser_calques(const resolve::Resolve& resolve, const resolve::Project& projet,
                                const resolve::Timeline& timeline);

}  // namespace vireline::ostravel::montage
