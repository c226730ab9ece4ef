/*
 * Prints the tempo, the bar phase and the beat times of a piece of music. Arguments are parsed
 * over the defaults of BeatSettings, the tempo range is checked, then detect_beats does all the
 * work. Output starts only after it returns, so a failed detection leaves `out` empty.
 */
#include "app/commande_tempo.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <ostream>

#include "ostravel/beat/detect.h"
#include "ostravel/fondation/config.h"
#include "ostravel/fondation/ligne_de_commande.h"

namespace vireline::app {

int commande_tempo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ostravel::fondation::config::BeatSettings defaults;
    std::string file;
    double min_bpm = defaults.min_bpm;
    double max_bpm = defaults.max_bpm;
    // Stays empty unless --bpm is given, which is how detect_beats tells an imposed tempo from one
    // to estimate.
    std::optional<double> bpm;
    CLI::App cli{"Tempo, premier temps de mesure et temps d'un morceau", "vireline --tempo"};
    cli.add_option("fichier", file, "Morceau (tout fichier que ffmpeg lit, vidéo comprise)")->required();
    cli.add_option("--min-bpm", min_bpm, "Tempo le plus lent cherché")->check(CLI::PositiveNumber);
    cli.add_option("--max-bpm", max_bpm, "Tempo le plus rapide cherché")->check(CLI::PositiveNumber);
    cli.add_option("--bpm", bpm, "Tempo imposé (aucune estimation)")->check(CLI::PositiveNumber);
    if (auto fin = ostravel::fondation::lire_arguments(
            cli, args, out, err, "Usage : vireline --tempo FICHIER [--min-bpm N] [--max-bpm N] [--bpm N]"))
        return *fin;
    // Equal bounds are refused too: 120 and 120 give status 2. The check applies even when --bpm
    // is given.
    if (min_bpm >= max_bpm) {
        err << "--min-bpm doit être inférieur à --max-bpm.\n";
        return 2;
    }

    try {
        const ostravel::beat::BeatGrid grid = ostravel::beat::detect_beats(file, min_bpm, max_bpm, bpm);
        out << fmt::format("tempo {:.2f} BPM\n", grid.bpm);
        out << fmt::format("premier temps de mesure {}\n", grid.downbeat_phase);
        for (double t : grid.beat_times) out << fmt::format("{:.3f}\n", t);
        return 0;
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
}

}  // namespace vireline::app
