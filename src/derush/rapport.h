#pragma once
// The report written beside the clips after every analysis.

#include <filesystem>
#include <string>
#include <vector>

#include "derush/ligne.h"

namespace vireline::derush {

const std::vector<std::string>& ENTETE_RAPPORT();

// The report's text: UTF-8 with a byte-order mark, ";" separated, CR LF, decimal commas. The
// last two columns, after the eighteen of the first version, give the shooting date (local
// time) and the tag it was read from, so that a clip filed on the wrong day can be explained.
std::string texte_rapport(const std::filesystem::path& root, const std::vector<LigneAnalyse>& rows);

// Writes root/REPORT_NAME (through a temporary file, so a failed write leaves the old one).
std::filesystem::path write_report(const std::filesystem::path& root, const std::vector<LigneAnalyse>& rows);

// The folder holding `clip`, relative to `root`, "/"-separated; empty when directly in root.
std::string sous_dossier(const std::filesystem::path& root, const std::filesystem::path& clip);

}  // namespace vireline::derush
