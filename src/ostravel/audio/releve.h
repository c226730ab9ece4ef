#pragma once
// What the balance reads of a timeline before changing anything: one entry per audio clip
// that has a media-pool item.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/resolve/api.h"

namespace vireline::ostravel::audio {

struct EntreeReleve {
    std::string uid;  // the timeline item's unique id
    std::string nom;  // the timeline item's name
    int piste = 1;    // audio track, from 1
    std::string role;
    // The clip's "AudioVolume" in dB; nothing when Resolve does not let a script read it.
    std::optional<double> gain;
    std::string f;     // the source file; empty when the media has no file on disk
    double duree = 0;  // seconds on the timeline
    double ss = 0;     // where the item starts in its file, seconds from the file's first frame
};

// Reads the timeline; changes nothing. `fps` is the timeline's rate.
std::vector<EntreeReleve> releve(const resolve::Timeline& timeline, double fps);

// A media's "Duration" ("hh:mm:ss:ff", ";" for drop frame) in seconds at `fps`; 0 when the
// text has another form.
double duree_media_s(const std::string& texte, double fps);

nlohmann::json en_json(const EntreeReleve& e);
// Raises std::runtime_error (French) when a field is missing or of the wrong kind.
EntreeReleve depuis_json(const nlohmann::json& j);

}  // namespace vireline::ostravel::audio
