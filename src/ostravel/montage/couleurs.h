#pragma once
// The colour tables of assembly: clip colours by keyword of a folder name, by position, by
// conference category and by reason of a removed piece, and the marker colour that goes with
// each clip colour. Values are DaVinci Resolve's clip- and marker-colour names. Orange is the
// editor's own colour for shots set aside: no table here holds it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vireline::ostravel::montage {

struct MotCouleur {
    std::string_view mot;  // lower case, composed
    std::string_view couleur;
    bool prefixe = false;  // an abbreviation: matches any word it begins ("prépa" in "préparation")
};

// Searched in this order; the first keyword found as a word wins.
const std::vector<MotCouleur>& COULEURS();
// Colours by position for sections whose name holds no keyword (11).
const std::vector<std::string>& PALETTE();
// Conference footage that is not a speaker, in sorting order, with its colour.
const std::vector<std::pair<std::string, std::string>>& MIX();
// Colours of a conference's speaker passages by position (11).
const std::vector<std::string>& PASSAGES();

inline constexpr std::size_t MIX_MIN = 3;  // least audience or B-roll clips between two speakers

// The marker colour for a clip colour (Blue for any colour not in the table).
std::string couleur_marqueur(std::string_view couleur_clip);
// The clip colour of a removed piece by its reason (Blue for any other reason).
std::string couleur_chute(std::string_view raison);
// The colour of the category of MIX, empty when `categorie` is none.
std::string couleur_mix(std::string_view categorie);
// The first keyword colour found in `composante` (lower case, composed), or empty.
std::string couleur_par_mot(std::string_view composante);

}  // namespace vireline::ostravel::montage
