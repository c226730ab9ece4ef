/*
 * Supplies the system, home folder and variables that path computations start from, either read
 * from the running process by courant or given as fixed values by fixe. Both fill the same lookup
 * function, and non_vide reads through it, so a caller treats the two alike.
 */
#include "ostravel/fondation/systeme.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace vireline::ostravel::fondation {

Systeme systeme_courant() {
#if defined(__APPLE__)
    return Systeme::MacOS;
#elif defined(_WIN32)
    return Systeme::Windows;
#else
    return Systeme::Autre;
#endif
}

std::optional<std::string> Environnement::non_vide(const std::string& name) const {
    // An Environnement built by default has no lookup function, and calling an empty std::function
    // would throw.
    if (!variable) return std::nullopt;
    auto value = variable(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

Environnement Environnement::courant() {
    Environnement env;
    env.systeme = systeme_courant();
    if (const char* home = std::getenv("HOME"); home && *home) {
        env.home = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        env.home = pw->pw_dir;
    } else {
        env.home = "/";
    }
    // getenv runs at each lookup, so a later change of a variable is seen, whereas home is settled
    // here.
    env.variable = [](const std::string& name) -> std::optional<std::string> {
        if (const char* v = std::getenv(name.c_str())) return std::string(v);
        return std::nullopt;
    };
    return env;
}

Environnement Environnement::fixe(Systeme systeme, std::filesystem::path home,
                                  std::map<std::string, std::string> variables) {
    Environnement env;
    env.systeme = systeme;
    env.home = std::move(home);
    env.variable = [vars = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
    return env;
}

}  // namespace vireline::ostravel::fondation
