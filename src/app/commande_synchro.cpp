/*
 * Places files on the time line of a reference by their sound and prints one line per file. A
 * single call to sync_files does the matching and returns two maps keyed by path, failures and
 * results. The loop then follows the order of the arguments, so a path given twice is printed
 * twice.
 */
#include "app/commande_synchro.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <ostream>

#include "ostravel/fondation/config.h"
#include "ostravel/multicam/sync.h"

namespace vireline::app {

int commande_synchro(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 2) {
        err << "Usage : vireline --synchro REFERENCE FICHIER...\n";
        return 2;
    }
    const std::string& reference = args.front();
    const std::vector<std::string> others(args.begin() + 1, args.end());
    const ostravel::fondation::config::MulticamSettings settings;
    err << fmt::format("Synchronisation de {} fichier(s) sur {}…\n", others.size(), reference);
    try {
        // A file without usable sound is said on its line; the others are synchronised all the same.
        const auto set = ostravel::multicam::sync_files(reference, others);
        // An exception here, or from the at() below for a path found in neither map, reaches the
        // catch and ends the command with status 1.
        int status = 0;
        for (const auto& path : others) {
            if (auto failure = set.failures.find(path); failure != set.failures.end()) {
                // One line per file: the decoder's own words follow the reason on that line.
                std::string why = failure->second;
                std::replace(why.begin(), why.end(), '\n', ' ');
                out << fmt::format("non synchronisé  {}  ({})", path, why) << "\n";
                status = 1;
                continue;
            }
            const auto& result = set.results.at(path);
            std::string line = fmt::format("{:+.3f} s  score {:.2f}  {}", result.offset, result.score, path);
            // The order of these tests picks the single remark a line can carry. Ambiguity comes
            // before the score, and min_sync_score before warn_sync_score, so a score under both
            // gets the stronger warning. None of these remarks changes the status.
            if (path == reference) {
                line += "  (référence)";
            } else if (result.ambiguous()) {
                line += fmt::format("  (ambigu : {:+.3f} s convient presque autant, score {:.2f} ; à placer à la main)",
                                    result.runner_up_offset, result.runner_up_score);
            } else if (result.score < settings.min_sync_score) {
                line += "  (non fiable : à placer à la main)";
            } else if (result.score < settings.warn_sync_score) {
                line += "  (à vérifier)";
            }
            out << line << "\n";
        }
        return status;
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
}

}  // namespace vireline::app
