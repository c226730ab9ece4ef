/*
 * Runs the whole sorting job through blocking questions and notifications, in one pass from folder
 * choice to result. The folder gives a file list, the analysis turns it into rows, and the rows
 * feed the report, the summary text and, if asked for, the moves. Nothing in the folder is moved
 * before the last question is answered. Cancelling returns 0, while a picker that cannot open or a
 * folder without videos returns 1.
 */
#include "app/sequence_dialogues.h"

#include <algorithm>
#include <iostream>

#include <fmt/format.h>

#include "app/chemin_utilisateur.h"
#include "derush/analyse.h"
#include "derush/rangement_qualite.h"
#include "derush/rapport.h"
#include "derush/resume.h"
#include "derush/scan.h"
#include "derush/verrou_rangement.h"
#include "ostravel/beat/shot_quality.h"

namespace vireline::app {

namespace fs = std::filesystem;
namespace beat = ostravel::beat;

// Clips in error count in the total but not in the scores, since their composite is no
// measurement. When no clip was scored, the last paragraph is left out.
std::string texte_resume_dialogues(const std::vector<derush::LigneAnalyse>& rows) {
    std::string text;
    for (const auto& t : derush::totaux_par_categorie(rows))
        text += fmt::format("{} : {} clips ({:.0f} min)\n", t.categorie, t.clips, t.secondes / 60.0);
    text += fmt::format("TOTAL : {} clips ({:.0f} min)", rows.size(), derush::secondes_totales(rows) / 60.0);
    std::vector<double> scores;
    for (const auto& r : rows) {
        if (r.category != beat::BIN_ERROR) scores.push_back(r.composite);
    }
    if (!scores.empty()) {
        std::sort(scores.begin(), scores.end());
        // With an even count this takes the upper of the two middle scores: 0.2, 0.4, 0.6, 0.8
        // gives index 2, so 0.60.
        text += fmt::format("\n\nNotes : de {:.2f} à {:.2f}, médiane {:.2f}", scores.front(), scores.back(),
                            scores[scores.size() / 2]);
    }
    return text;
}

int run_dialogues(Dialogues& dialogues, const OptionsDialogues& options) {
    std::ostream& journal = options.journal ? *options.journal : std::cout;
    std::optional<fs::path> chosen;
    try {
        chosen = dialogues.choose_folder("Choisis le dossier de rushs à dérusher", {});
    } catch (const SelecteurImpossible& e) {
        dialogues.alert(std::string("Impossible d'ouvrir le sélecteur de dossier.\n\n") + e.what());
        return 1;
    }
    // An empty choice is a cancellation, not a failure, hence status 0.
    if (!chosen) {
        journal << "Annulé au choix du dossier." << std::endl;
        return 0;
    }
    const fs::path root = chemin_utilisateur(chosen->string());
    std::vector<std::string> files;
    for (const auto& f : derush::find_video_files_recursive(root)) files.push_back(f.string());
    if (files.empty()) {
        dialogues.alert("Aucun fichier vidéo trouvé dans :\n" + root.string());
        return 1;
    }
    const size_t n = files.size();
    const auto go =
        dialogues.ask(fmt::format("{} clip(s) à analyser dans :\n{}\n\n", n, root.filename().string()) +
                          "L'analyse lit chaque clip de bout en bout : compte quelques minutes pour une carte pleine. "
                          "Rien n'est déplacé à ce stade.",
                      {"Annuler", "Analyser"}, "Analyser");
    // Any answer other than the explicit go-ahead ends here, before a worker is started.
    if (go != "Analyser") return 0;

    dialogues.notify(fmt::format("Analyse de {} clips…", n));
    derush::OptionsAnalyse analyse;
    analyse.programme_travailleur = options.programme_travailleur;
    analyse.console = &journal;
    const int workers = options.workers > 0 ? options.workers : derush::workers_par_defaut_fenetre();
    auto rows = derush::analyze_all(
        files, workers,
        [&](int done, int total, double left_s, const std::string&) {
            // Limits the notifications to every tenth clip and the last: 23 clips give them at 10,
            // 20 and 23.
            if (done % 10 == 0 || done == total) {
                dialogues.notify(fmt::format("{}/{} clips — reste ~{:.0f} min", done, total, left_s / 60.0));
            }
        },
        analyse);
    // Written before the question, so the report exists whichever answer follows.
    const fs::path report = derush::write_report(root, rows);
    dialogues.notify("Analyse terminée.");

    const auto choice = dialogues.ask(
        "Dérush terminé.\n\n" + texte_resume_dialogues(rows) +
            "\n\nTrier réellement les fichiers ? Chaque clip ira dans un sous-dossier portant sa catégorie, et un "
            "fichier d'annulation sera créé à côté.",
        {"Voir le rapport", "Trier les fichiers"}, "Voir le rapport");
    if (choice == "Trier les fichiers") {
        // The lambda bounds the life of the lock: it is released on return, before the alert below
        // can keep the user waiting, and also when the move throws.
        const fs::path undo_file = [&] {
            const auto verrou = derush::reserver_rangement(root);  // held for the moves only
            return derush::move_files(root, rows, journal);
        }();
        dialogues.alert("Fichiers triés.\n\nPour tout remettre en place, garde ce fichier :\n" +
                        undo_file.filename().string());
        dialogues.reveal(undo_file);
    } else {
        dialogues.reveal(report);
    }
    return 0;
}

}  // namespace vireline::app
