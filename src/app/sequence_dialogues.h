#pragma once
// The application as a short chain of dialogs, for when the web-view window cannot be shown:
// choose a folder, confirm, analyse with notifications, read a summary, then open the report
// or sort the clips by quality.

#include <filesystem>
#include <iosfwd>
#include <vector>

#include "app/dialogues.h"
#include "derush/ligne.h"

namespace vireline::app {

struct OptionsDialogues {
    int workers = 0;                              // 0: the window's default
    std::filesystem::path programme_travailleur;  // the running executable by default
    std::ostream* journal = nullptr;              // standard output by default
};

// Returns the exit status. Failures other than the folder picker's propagate (the caller
// shows the last-resort alert).
int run_dialogues(Dialogues& dialogues, const OptionsDialogues& options = {});

// "Meilleurs plans : 3 clips (2 min)" lines, the total, then the spread of the scores.
std::string texte_resume_dialogues(const std::vector<derush::LigneAnalyse>& rows);

}  // namespace vireline::app
