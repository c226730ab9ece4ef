#pragma once
// What an earlier run left in a folder of rushes: its report (the rows of the last analysis,
// each clip placed where it stands now) and its undo file (whether a sort is still in place).
// Read back so that a folder opened in a new session shows its last result and can be
// assembled or put back without a new analysis.

#include <filesystem>
#include <optional>
#include <vector>

#include "derush/ligne.h"

namespace vireline::derush {

struct DossierTrie {
    std::optional<std::filesystem::path> rapport;     // root/REPORT_NAME when it could be read
    std::optional<std::filesystem::path> annulation;  // root/UNDO_NAME when a recorded move is in place
    std::vector<LigneAnalyse> lignes;                 // the report's rows, paths where the clips are now
};

// Reads root's report and undo file. Files too large or not in the expected form are left
// aside (nothing read from them), never trusted in part.
DossierTrie lire_dossier_trie(const std::filesystem::path& root);

// The report's rows: `root` joined to each row's sub-folder and file name. Raises
// std::runtime_error when the text is not a report.
std::vector<LigneAnalyse> lignes_du_rapport(const std::string& texte, const std::filesystem::path& root);

}  // namespace vireline::derush
