#pragma once
// Well-known folders and files, per operating system. Every function computes its path afresh
// from the home folder and the environment; nothing is created on disk.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ostravel/fondation/systeme.h"

namespace vireline::ostravel::fondation::paths {

using std::filesystem::path;

path fusion_root(const Environnement& env);
path scripts_dir(const Environnement& env);
std::vector<path> legacy_scripts_dirs(const Environnement& env);
path modules_dir(const Environnement& env);
path bundled_bin_dir(const Environnement& env);
path support_dir(const Environnement& env);
path config_file(const Environnement& env);
path log_file(const Environnement& env);
// (RESOLVE_SCRIPT_API, RESOLVE_SCRIPT_LIB) defaults.
std::pair<std::string, std::string> resolve_scripting_defaults(const Environnement& env);

// The stand-alone application's own support folder (models, saved states), and its journal.
path application_support_dir(const Environnement& env);
path journal_path(const Environnement& env);

// The same, for the running process.
inline path fusion_root() { return fusion_root(Environnement::courant()); }
inline path scripts_dir() { return scripts_dir(Environnement::courant()); }
inline std::vector<path> legacy_scripts_dirs() { return legacy_scripts_dirs(Environnement::courant()); }
inline path modules_dir() { return modules_dir(Environnement::courant()); }
inline path bundled_bin_dir() { return bundled_bin_dir(Environnement::courant()); }
inline path support_dir() { return support_dir(Environnement::courant()); }
inline path config_file() { return config_file(Environnement::courant()); }
inline path log_file() { return log_file(Environnement::courant()); }
inline std::pair<std::string, std::string> resolve_scripting_defaults() {
    return resolve_scripting_defaults(Environnement::courant());
}
inline path application_support_dir() { return application_support_dir(Environnement::courant()); }
inline path journal_path() { return journal_path(Environnement::courant()); }

}  // namespace vireline::ostravel::fondation::paths
