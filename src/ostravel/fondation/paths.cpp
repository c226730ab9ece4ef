/*
 * Builds the locations of the Fusion folders of DaVinci Resolve, of the settings and of the logs
 * by joining fixed names to the home folder or to a folder named by an environment variable. The
 * Fusion functions derive from fusion_root, and config_file from support_dir, so changing a root
 * moves what hangs below it. Each switch leaves Systeme::Autre to the code after it, which returns
 * Linux-style folders. The system is taken from the Environnement received, not from the platform
 * compiled for.
 */
#include "ostravel/fondation/paths.h"

namespace vireline::ostravel::fondation::paths {

namespace {

// APPDATA when it is set and not empty, else its usual place under the home folder. fusion_root,
// support_dir and application_support_dir share this choice, so they agree on the base folder.
path appdata_itinerant(const Environnement& env) {
    if (auto appdata = env.non_vide("APPDATA")) return path(*appdata);
    return env.home / "AppData" / "Roaming";
}

}  // namespace

path fusion_root(const Environnement& env) {
    switch (env.systeme) {
        case Systeme::MacOS:
            return env.home / "Library" / "Application Support" / "Blackmagic Design" / "DaVinci Resolve" / "Fusion";
        case Systeme::Windows:
            return appdata_itinerant(env) / "Blackmagic Design" / "DaVinci Resolve" / "Support" / "Fusion";
        case Systeme::Autre: break;
    }
    return env.home / ".local" / "share" / "DaVinciResolve" / "Fusion";
}

path scripts_dir(const Environnement& env) { return fusion_root(env) / "Scripts" / "Utility"; }

std::vector<path> legacy_scripts_dirs(const Environnement& env) { return {fusion_root(env) / "Scripts" / "Edit"}; }

path modules_dir(const Environnement& env) { return fusion_root(env) / "Modules"; }

path bundled_bin_dir(const Environnement& env) { return modules_dir(env) / "Ostravel_bin"; }

path support_dir(const Environnement& env) {
    switch (env.systeme) {
        case Systeme::MacOS: return env.home / "Library" / "Application Support" / "Ostravel";
        case Systeme::Windows: return appdata_itinerant(env) / "Ostravel";
        case Systeme::Autre: break;
    }
    return env.home / ".config" / "ostravel";
}

path config_file(const Environnement& env) { return support_dir(env) / "config.json"; }

path log_file(const Environnement& env) {
    switch (env.systeme) {
        case Systeme::MacOS: return env.home / "Library" / "Logs" / "Ostravel" / "Ostravel.log";
        case Systeme::Windows: {
            // non_vide treats an empty TEMP like a missing one, so the log then goes to the home
            // folder rather than to a path relative to the working directory.
            path base = env.non_vide("TEMP") ? path(*env.non_vide("TEMP")) : env.home;
            return base / "Ostravel_debug.log";
        }
        case Systeme::Autre: break;
    }
    return env.home / ".local" / "state" / "ostravel" / "Ostravel.log";
}

std::pair<std::string, std::string> resolve_scripting_defaults(const Environnement& env) {
    switch (env.systeme) {
        case Systeme::MacOS:
            return {"/Library/Application Support/Blackmagic Design/DaVinci Resolve/Developer/Scripting",
                    "/Applications/DaVinci Resolve/DaVinci Resolve.app/Contents/Libraries/Fusion/fusionscript.so"};
        case Systeme::Windows: {
            // Plain strings joined with explicit backslashes, so the text comes out the same when
            // it is computed on another system.
            std::string programdata = env.non_vide("PROGRAMDATA").value_or("C:\\ProgramData");
            return {programdata + "\\Blackmagic Design\\DaVinci Resolve\\Support\\Developer\\Scripting",
                    "C:\\Program Files\\Blackmagic Design\\DaVinci Resolve\\fusionscript.dll"};
        }
        case Systeme::Autre: break;
    }
    return {"/opt/resolve/Developer/Scripting", "/opt/resolve/libs/Fusion/fusionscript.so"};
}

path application_support_dir(const Environnement& env) {
    switch (env.systeme) {
        case Systeme::MacOS: return env.home / "Library" / "Application Support" / "Vireline";
        case Systeme::Windows: return appdata_itinerant(env) / "Vireline";
        case Systeme::Autre: break;
    }
    // XDG_DATA_HOME is consulted for this folder alone; the other functions use fixed folders on
    // this branch.
    if (auto xdg = env.non_vide("XDG_DATA_HOME")) return path(*xdg) / "vireline";
    return env.home / ".local" / "share" / "vireline";
}

path journal_path(const Environnement& env) {
    switch (env.systeme) {
        case Systeme::MacOS: return env.home / "Library" / "Logs" / "Vireline" / "Vireline.log";
        case Systeme::Windows: {
            path base = env.non_vide("LOCALAPPDATA") ? path(*env.non_vide("LOCALAPPDATA")) : env.home;
            return base / "Vireline" / "Vireline.log";
        }
        case Systeme::Autre: break;
    }
    return env.home / ".local" / "state" / "vireline" / "Vireline.log";
}

}  // namespace vireline::ostravel::fondation::paths
