#pragma once
// The sorter's command line: analyse a folder, write the report, print the summary, and on
// request move the clips (and undo a move).

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "derush/arrangement.h"
#include "derush/ligne.h"

namespace vireline::derush {

// Another mode of the program, chosen by its first argument; the help lists it on one line.
struct ModeAide {
    std::string option;       // "--tempo"
    std::string arguments;    // "FICHIER [--bpm N]", may be empty
    std::string description;  // what it does, in a few words
};

// `args` are the arguments after the program name. Returns the exit status. `autres_modes`
// are listed by --help after the sorter's own options.
int main_trieur(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::vector<ModeAide>& autres_modes = {});

struct ChoixTri {
    bool apply = false;               // move the files
    bool qualite = false;             // by quality, not by sequence
    std::optional<std::string> type;  // forced shoot-type key
    OptionsRangement rangement;       // shooting times and model of the arrangement (defaults: the real ones)
};

// What follows the analysis: arrangement by content (unless by quality), report, summaries,
// and on request the move (by sequence with the photos when a shoot type was found, else by
// quality) with the line that undoes it. With the move, the report of an earlier sort that
// moved files is kept beside the new one. Raises on a failed move.
void conclure_tri(const std::filesystem::path& root, std::vector<LigneAnalyse>& rows, const ChoixTri& choix,
                  std::ostream& out);

// The usage text.
std::string usage_trieur(const std::vector<ModeAide>& autres_modes = {});

// The shoot-type keys accepted by --type.
const std::vector<std::string>& CLES_TYPE();

}  // namespace vireline::derush
