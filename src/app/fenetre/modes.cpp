/*
 * Picks between the web window and the dialog sequence, and turns whatever escapes them into a
 * visible message. Both entry points create the system dialogs first, then run their body inside
 * the last-resort wrapper, so the same dialogs object serves the fallback and the final alert. The
 * web view is probed before any window is made, and the reason it gives goes to standard output.
 */
#include "app/fenetre/modes.h"

#include <iostream>

#include "app/dialogues_gtk.h"
#include "app/fenetre/fenetre_gtk.h"
#include "app/journal.h"
#include "app/sequence_dialogues.h"

namespace vireline::app::fenetre {

namespace fs = std::filesystem;

ArgumentsFenetre lire_arguments_fenetre(const std::vector<std::string>& args) {
    ArgumentsFenetre a;
    for (const auto& arg : args) {
        if (arg == "--analyser") a.analyser = true;
        // The first bare argument wins and later ones are dropped: "--analyser", "/a", "/b" gives
        // the folder /a. Unknown options are skipped silently.
        if (!a.dossier && arg.rfind("--", 0) != 0) a.dossier = fs::path(arg);
    }
    return a;
}

std::string message_erreur_inattendue(const fs::path& journal) {
    return "Erreur inattendue.\n\nLe détail est dans :\n" + journal.string();
}

int avec_alerte_de_dernier_recours(Dialogues& dialogues, const std::function<int()>& corps) {
    try {
        return corps();
    } catch (const std::exception& e) {
        std::cout << "Erreur inattendue : " << e.what() << std::endl;
    } catch (...) {
        std::cout << "Erreur inattendue (exception inconnue)." << std::endl;
    }
    // Reached only after a catch, since a successful body returns from inside the try.
    dialogues.alert(message_erreur_inattendue(_log_path()));
    return 1;
}

namespace {

int fenetre_ou_dialogues(const ArgumentsFenetre& a, Dialogues& dialogues) {
    std::string raison;
    if (!webview_disponible(&raison)) {
        std::cout << "La fenêtre web ne peut pas s'ouvrir (" << raison << ") : les dialogues prennent le relais."
                  << std::endl;
        return run_dialogues(dialogues);
    }
    return run_fenetre(a.dossier, a.analyser);
}

}  // namespace

int mode_fenetre(const std::vector<std::string>& args) {
    auto dialogues = dialogues_systeme();
    const ArgumentsFenetre a = lire_arguments_fenetre(args);
    return avec_alerte_de_dernier_recours(*dialogues, [&] { return fenetre_ou_dialogues(a, *dialogues); });
}

int mode_sans_argument() {
    auto dialogues = dialogues_systeme();
    return avec_alerte_de_dernier_recours(*dialogues, [&] { return fenetre_ou_dialogues({}, *dialogues); });
}

}  // namespace vireline::app::fenetre
