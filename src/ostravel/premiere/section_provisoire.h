#pragma once
// TEMPORARY stand-in for the record of one folder of a sorted root and its colour tables, until
// the reading of a sorted folder is merged; this file goes then and its users include the real
// one. Same fields, same meaning.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vireline::ostravel::premiere::provisoire {

struct Section {
    std::string nom;                                // relative path, components joined by " · "
    std::filesystem::path dossier;
    std::vector<std::filesystem::path> clips;
    std::string teinte;                             // imposed clip colour; empty: the name decides
    bool marqueur = true;
};

// Stand-in: only the imposed colour (the keyword table arrives with the real reader).
inline std::string couleur(const Section& section) { return section.teinte; }

inline const std::vector<std::string>& PALETTE() {
    static const std::vector<std::string> palette = {"Blue",   "Green", "Teal",  "Pink",  "Yellow", "Violet",
                                                     "Lime",   "Navy",  "Brown", "Olive", "Purple"};
    return palette;
}

inline std::string couleur_chute(std::string_view raison) {
    static const std::pair<std::string_view, std::string_view> table[] = {
        {"Début ou fin ratés", "Brown"},
        {"Image filée", "Apricot"},
        {"Mouvement brusque", "Pink"},
        {"Aller-retour (sens le moins stable)", "Violet"},
        {"Plan fixe trop long (moitié retirée)", "Teal"},
        {"Sol ou plafond", "Tan"},
        {"Morceau trop court", "Beige"}};
    for (const auto& [r, c] : table)
        if (r == raison) return std::string(c);
    return "Blue";
}

}  // namespace vireline::ostravel::premiere::provisoire
