#pragma once
// What the sequencers know of one clip, and the two readings of its scene labels.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vireline::ostravel::projets {

struct Clip {
    std::string fichier;                       // path; the key of every result
    std::optional<double> date;                // seconds since the epoch
    std::map<std::string, double> etiquettes;  // scene label → mean confidence
    int personnes = 0;                         // most persons seen on one frame
    bool silhouettes_vues = false;             // a person was seen on at least one frame
    bool drone = false;
    double duree = 0.0;  // seconds
    std::string camera;
    std::vector<double> empreinte;  // carried, not used by the sequencers
};

// The highest confidence among `labels` (0 when none is present).
double e(const Clip& clip, const std::vector<std::string>& labels);
// The sum of the confidences of `labels`.
double somme(const Clip& clip, const std::vector<std::string>& labels);

// A clip's sequence, keyed by its path.
using Sequences = std::map<std::string, std::string>;

}  // namespace vireline::ostravel::projets
