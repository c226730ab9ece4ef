#pragma once
// The window modes of the executable: no argument, `--fenetre [folder] [--analyser]` and
// `--navigateur [folder] [--analyser]`, with the dialog fallback and the last-resort alert.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogues.h"

namespace vireline::app::fenetre {

struct ArgumentsFenetre {
    std::optional<std::filesystem::path> dossier;  // first argument not beginning with "--"
    bool analyser = false;                         // "--analyser" anywhere
};

ArgumentsFenetre lire_arguments_fenetre(const std::vector<std::string>& args);

// "Erreur inattendue.\n\nLe détail est dans :\n{journal}"
std::string message_erreur_inattendue(const std::filesystem::path& journal);

// The window; falls back to the dialog sequence when the web view cannot be shown.
int mode_fenetre(const std::vector<std::string>& args);
// No argument: the window (or the dialogs), with the last-resort alert naming the journal.
int mode_sans_argument();
// Runs `corps`; any failure escaping it is printed in full to the journal and shown in the
// last-resort alert, and gives the exit status 1.
int avec_alerte_de_dernier_recours(Dialogues& dialogues, const std::function<int()>& corps);

}  // namespace vireline::app::fenetre
