#pragma once
// The look layer Premiere cannot read from xmeml: the stretches of the sequence it must cover,
// written to a side file the Premiere panel applies.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vireline::ostravel::premiere {

// A shot already in Rec.709 (a drone's): its name begins with DJI_, DJI-, MAVIC or AVATA, or
// the folder holding it has DRONE in its name (any case).
bool est_rec709(const std::filesystem::path& chemin);

// The whole range [debut, fin) less the spared ranges, as (start, length) pairs in order.
std::vector<std::pair<double, double>> segments(std::pair<double, double> entier,
                                                std::vector<std::pair<double, double>> epargnes);

// The layers file: sequence name, rate, combined LUT path, track 4, segments [start, end] in
// seconds rounded to 3 decimals. One-space indentation, UTF-8 characters as they are.
std::string fichier_calques(const std::string& sequence, double cadence, const std::filesystem::path& lut,
                            const std::vector<std::pair<double, double>>& segments_debut_fin);

}  // namespace vireline::ostravel::premiere
