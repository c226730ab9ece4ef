#pragma once
// The look layer Premiere cannot read from xmeml: the stretches of the sequence it must cover,
// written to a side file the Premiere panel applies.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vireline::ostravel::premiere {

// Which stretches those are (outside the shots already in Rec.709): couleur::est_rec709 and
// couleur::segments, the rules of the Resolve layers.

// The layers file: sequence name, rate, combined LUT path, track 4, segments [start, end] in
// seconds rounded to 3 decimals. One-space indentation, UTF-8 characters as they are.
std::string fichier_calques(const std::string& sequence, double cadence, const std::filesystem::path& lut,
                            const std::vector<std::pair<double, double>>& segments_debut_fin);

}  // namespace vireline::ostravel::premiere
