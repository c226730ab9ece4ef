#pragma once
// Subtitle files offered to the open timeline. No scripting call of Resolve is known to place
// an SRT file on a track (File > Import > Subtitle does): the import is tried all the same,
// and what landed is counted on the track afterwards, never taken from Resolve's answers.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ostravel/resolve/connexion.h"

namespace vireline::ostravel::sous_titres {

// "Sous-titres FR", "Sous-titres EN".
std::string nom_piste(const std::string& langue);

struct PoseSousTitres {
    int pistes = 0;                       // tracks that hold subtitles afterwards
    std::map<std::string, int> elements;  // language → subtitle items on its track afterwards
    // Our named tracks left holding nothing: this scripting interface has no call to remove a
    // track, so they stay in the timeline and the result says so.
    std::vector<std::string> pistes_vides;
};

// For each file ("fr" before "en"): imported into the media pool; placed on the subtitle track
// named nom_piste(langue) when one is there from an earlier run (its earlier items removed:
// a re-run never stacks tracks), otherwise on a new subtitle track of that language, named so
// at once so that the next run finds it; appended at the timeline's first frame.
PoseSousTitres poser(const resolve::ProjectContext& contexte,
                     const std::map<std::string, std::filesystem::path>& fichiers);

}  // namespace vireline::ostravel::sous_titres
