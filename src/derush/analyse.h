#pragma once
// The parallel analysis of a folder: clips spread over worker processes, rows collected as
// workers finish, progress with the time left, and a stop that kills every worker together
// with the ffmpeg it started.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "derush/ligne.h"

namespace vireline::derush {

class AnalyseInterrompue : public std::runtime_error {
public:
    AnalyseInterrompue() : std::runtime_error("Analyse arrêtée avant la fin.") {}
};

// (clips done, total, estimated seconds left, path of the clip just finished)
using ProgressionAnalyse = std::function<void(int, int, double, const std::string&)>;

struct OptionsAnalyse {
    // Program started as a worker; the running executable by default.
    std::filesystem::path programme_travailleur;
    // Where the per-clip console lines go; standard output by default.
    std::ostream* console = nullptr;
};

// Rows of all clips, sorted best first. Raises AnalyseInterrompue when stopped.
std::vector<LigneAnalyse> analyze_all(const std::vector<std::string>& files, int workers,
                                      const ProgressionAnalyse& progress = {}, const OptionsAnalyse& options = {});

// Stops every running analysis of this process at once. Safe from any thread.
void arreter_analyses();

// Worker count for the window and the dialogs: processors, at least 1, at most 8 (4 unknown).
int workers_par_defaut_fenetre();

// "[   2/4] name             score=0.612  Plans calmes   (reste ~1 min)"
std::string ligne_console(int done, int total, const LigneAnalyse& row, double left_s);

}  // namespace vireline::derush
