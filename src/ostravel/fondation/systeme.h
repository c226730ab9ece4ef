#pragma once
// Which operating system the location tables are computed for, and the little of the
// environment they read. Kept as plain values so that the macOS and Windows tables can be
// computed and tested on any machine.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vireline::ostravel::fondation {

enum class Systeme { MacOS, Windows, Autre };

// The system this binary runs on.
Systeme systeme_courant();

inline bool is_macos(Systeme s) { return s == Systeme::MacOS; }
inline bool is_windows(Systeme s) { return s == Systeme::Windows; }

// A view of the environment: the system, the home folder and the environment variables.
struct Environnement {
    Systeme systeme = Systeme::Autre;
    std::filesystem::path home;
    std::function<std::optional<std::string>(const std::string&)> variable;

    // Value of a variable when it is set and not empty.
    std::optional<std::string> non_vide(const std::string& name) const;

    // The process's own: current system, $HOME (or the password database), getenv.
    static Environnement courant();
    // A fixed one for tests.
    static Environnement fixe(Systeme systeme, std::filesystem::path home,
                              std::map<std::string, std::string> variables = {});
};

}  // namespace vireline::ostravel::fondation
