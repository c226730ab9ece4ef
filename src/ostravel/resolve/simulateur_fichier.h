#pragma once
// The simulator's state kept in a JSON file, so that successive commands work on the same
// projects and a person or a test can read what a tool did. Private to the simulator's
// sources; the format is described in docs/resolve.md.

#include <cstddef>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "ostravel/resolve/simulateur_etat.h"

namespace vireline::ostravel::resolve::sim {

// Format name written at the top of every state file.
inline constexpr const char* FORMAT_ETAT = "vireline-simulateur-resolve";
inline constexpr int VERSION_FORMAT_ETAT = 1;
// A state file is refused beyond this size: read whole, its tree takes some twenty times as much.
inline constexpr std::size_t OCTETS_ETAT_MAX = 32 * 1024 * 1024;

// The whole state (projects, bins, media, timelines, current project and counters). Raises
// std::runtime_error for a value that cannot be written (an object kept as a property).
nlohmann::json etat_en_json(EtatSimulateur& etat);
// Replaces the projects, current project, page and counters of `etat` with those of `j`.
// Raises std::runtime_error with a French sentence when `j` is not such a state; `etat` is
// left unchanged then.
void etat_depuis_json(EtatSimulateur& etat, const nlohmann::json& j);

// Reads `etat.fichier`; raises std::runtime_error naming the file when it cannot.
void charger_etat(EtatSimulateur& etat);
// Writes the state to `etat.fichier` when it differs from what was written last, by
// replacing the file whole (a failure leaves the previous file as it was). Raises
// std::runtime_error naming the file.
void enregistrer_etat(EtatSimulateur& etat);

// After a call of the scripting interface: saves the state when it is kept in a file, the
// outermost call has ended and the method may have changed something (not a "Get…").
// Raises ErreurScripting when the state cannot be saved.
void enregistrer_apres(EtatSimulateur& etat, const std::string& methode);
// The same after a call that raised: a failed save is left to the next call.
void enregistrer_apres_echec(EtatSimulateur& etat, const std::string& methode) noexcept;

}  // namespace vireline::ostravel::resolve::sim
