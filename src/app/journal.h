#pragma once
// The journal: one append-only text file where everything the application prints ends up
// when it has no console (started from the desktop), flushed line by line.

#include <filesystem>
#include <string>

#include "ostravel/systeme.h"

namespace vireline::app {

inline constexpr const char* APP_NAME = "Vireline";

std::filesystem::path _log_path(const ostravel::Environnement& env);
std::filesystem::path _log_path();

// True when `fd` is open and leads somewhere (terminal, pipe, file), not to the null device.
bool sortie_utilisable(int fd);

// Opens the journal for appending (the null device when that fails) and makes it the
// standard output and/or error where those are not usable. Then prints the start banner (on
// the error output when the standard output is kept for a document).
void ouvrir_journal(const std::filesystem::path& journal, bool banniere_sur_erreur = false);

// "=== 2026-10-11T14:03:27 — démarrage ===" with the local time.
std::string banniere_demarrage();

}  // namespace vireline::app
