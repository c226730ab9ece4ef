/*
 * Reads the folder, the music and the optional tempo settings, connects to Resolve and lets
 * process_folder build the montage. Progress and error lines go to err, so out carries just the
 * final JSON record. That record is written after a failure as well, and its "ok" value decides
 * the exit status.
 */
#include "app/commande_montage_musical.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <optional>
#include <ostream>

#include <nlohmann/json.hpp>

#include "ostravel/beat/pipeline.h"
#include "ostravel/fondation/config.h"
#include "ostravel/fondation/ligne_de_commande.h"
#include "ostravel/resolve/connexion.h"

namespace vireline::app {

int commande_montage_musical(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ostravel::fondation::config::BeatSettings settings;
    std::string folder, music;
    std::optional<double> bpm;
    CLI::App cli{"Montage au beat d'un dossier de rushs sur une musique", "vireline --montage-musical"};
    cli.add_option("dossier", folder, "Dossier des rushs (ses sous-dossiers ne sont pas lus)")->required();
    cli.add_option("musique", music, "Musique (tout fichier que ffmpeg lit)")->required();
    // bpm stays empty when the option is absent, and it is passed on as such; zero and negative
    // values are refused during parsing.
    cli.add_option("--bpm", bpm, "Tempo imposé (aucune estimation)")->check(CLI::PositiveNumber);
    cli.add_option("--temps-par-plan", settings.cut_every_n_beats, "Temps par plan (0.5 : deux plans par temps)")
        ->check(CLI::PositiveNumber);
    // A returned value is an exit status that ends the command here, before Resolve is contacted.
    if (auto fin = ostravel::fondation::lire_arguments(
            cli, args, out, err, "Usage : vireline --montage-musical DOSSIER MUSIQUE [--bpm N] [--temps-par-plan N]"))
        return *fin;
    settings.bpm_override = bpm;

    nlohmann::json record;
    try {
        const auto resolve = ostravel::resolve::bootstrap_resolve(true);
        record = ostravel::beat::process_folder(resolve, folder, music, settings,
                                                [&err](const std::string& line) { err << line << std::endl; });
        record["ok"] = true;
    } catch (const std::exception& e) {
        err << "Le montage au beat a échoué : " << e.what() << std::endl;
        // Replaces the whole record, so nothing half-filled is printed beside "ok": false.
        record = {{"ok", false}, {"message", e.what()}};
    }
    // Invalid UTF-8, for instance from a file name, would make dump throw outside the try block;
    // the replace handler substitutes those bytes instead.
    out << record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    return record["ok"] == true ? 0 : 1;
}

}  // namespace vireline::app
