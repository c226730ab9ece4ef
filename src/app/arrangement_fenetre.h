#pragma once
// What the window needs from the arrangement by sequence: the shoot types offered, the
// arrangement of the rows (detected or forced type) and the move into sequence folders.
// Rows without content information are sorted by quality.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "derush/ligne.h"

namespace vireline::app {

struct TypeTournage {
    std::string cle;
    std::string nom;
};

inline constexpr const char* CLE_CONFERENCE = "conference";

// The shoot types offered to the user, in the catalogue's order.
const std::vector<TypeTournage>& types_proposes();

// Arranges the rows by sequence (the type forced when given, else detected) and returns the
// type, or nothing when the rows carry no content information (rows left untouched).
std::optional<TypeTournage> arranger_lignes(std::vector<derush::LigneAnalyse>& rows,
                                            const std::optional<std::string>& type_force);

// Moves the clips into their sequence folders (no photos) and returns the undo file's path.
std::filesystem::path ranger_par_sequence(const std::filesystem::path& root,
                                          const std::vector<derush::LigneAnalyse>& rows, std::ostream& out);

}  // namespace vireline::app
