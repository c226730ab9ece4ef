/*
 * Computes each folder and file location from a made-up environment and compares it with a table:
 * macOS, Windows with its variables, Windows falling back on the home folder, and the remaining
 * systems. A row gives the system and the variables, the home folder is always /home/u, and each
 * row runs as a test of its own. Locations under the Fusion and support folders are derived from
 * those two expected values instead of being repeated in every row.
 */
#include <gtest/gtest.h>

#include "ostravel/fondation/paths.h"

namespace vireline::ostravel::fondation {
namespace {

using paths::path;

// Rows are filled by position, so the fields must keep the order of the values in the table; two
// swapped path fields would still compile.
struct LocationCase {
    Systeme systeme;
    // What is absent counts too: the third row has no TEMP, and its log is expected at
    // /home/u/Ostravel_debug.log.
    std::map<std::string, std::string> variables;
    path fusion_root, support_dir, log_file, journal;
    // Plain strings, unlike the paths above: they are compared character by character, so the
    // backslashes of the Windows rows must match exactly.
    std::string resolve_api, resolve_lib;
};

class LocationTable : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationTable, ComputesEveryLocation) {
    const LocationCase& c = GetParam();
    Environnement env = Environnement::fixe(c.systeme, "/home/u", c.variables);
    EXPECT_EQ(paths::fusion_root(env), c.fusion_root);
    EXPECT_EQ(paths::scripts_dir(env), c.fusion_root / "Scripts" / "Utility");
    // An ASSERT, since the next line reads element 0 and must not run on an empty list.
    ASSERT_EQ(paths::legacy_scripts_dirs(env).size(), 1u);
    EXPECT_EQ(paths::legacy_scripts_dirs(env)[0], c.fusion_root / "Scripts" / "Edit");
    EXPECT_EQ(paths::modules_dir(env), c.fusion_root / "Modules");
    EXPECT_EQ(paths::bundled_bin_dir(env), c.fusion_root / "Modules" / "Ostravel_bin");
    EXPECT_EQ(paths::support_dir(env), c.support_dir);
    EXPECT_EQ(paths::config_file(env), c.support_dir / "config.json");
    EXPECT_EQ(paths::log_file(env), c.log_file);
    EXPECT_EQ(paths::journal_path(env), c.journal);
    auto [api, lib] = paths::resolve_scripting_defaults(env);
    EXPECT_EQ(api, c.resolve_api);
    EXPECT_EQ(lib, c.resolve_lib);
}

// The last argument names the tests by row index, Case0 to Case3, so a row inserted in the middle
// renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Systems, LocationTable,
    ::testing::Values(
        LocationCase{Systeme::MacOS,
                     {},
                     "/home/u/Library/Application Support/Blackmagic Design/DaVinci Resolve/Fusion",
                     "/home/u/Library/Application Support/Ostravel",
                     "/home/u/Library/Logs/Ostravel/Ostravel.log",
                     "/home/u/Library/Logs/Vireline/Vireline.log",
                     "/Library/Application Support/Blackmagic Design/DaVinci Resolve/Developer/Scripting",
                     "/Applications/DaVinci Resolve/DaVinci Resolve.app/Contents/Libraries/Fusion/fusionscript.so"},
        LocationCase{Systeme::Windows,
                     {{"APPDATA", "C:/Users/u/AppData/Roaming"},
                      {"TEMP", "C:/Temp"},
                      {"PROGRAMDATA", "C:\\ProgramData"},
                      {"LOCALAPPDATA", "C:/Users/u/AppData/Local"}},
                     "C:/Users/u/AppData/Roaming/Blackmagic Design/DaVinci Resolve/Support/Fusion",
                     "C:/Users/u/AppData/Roaming/Ostravel",
                     "C:/Temp/Ostravel_debug.log",
                     "C:/Users/u/AppData/Local/Vireline/Vireline.log",
                     "C:\\ProgramData\\Blackmagic Design\\DaVinci Resolve\\Support\\Developer\\Scripting",
                     "C:\\Program Files\\Blackmagic Design\\DaVinci Resolve\\fusionscript.dll"},
        // Windows without the variables falls back on the home folder.
        LocationCase{Systeme::Windows,
                     {{"APPDATA", ""}},
                     "/home/u/AppData/Roaming/Blackmagic Design/DaVinci Resolve/Support/Fusion",
                     "/home/u/AppData/Roaming/Ostravel",
                     "/home/u/Ostravel_debug.log",
                     "/home/u/Vireline/Vireline.log",
                     "C:\\ProgramData\\Blackmagic Design\\DaVinci Resolve\\Support\\Developer\\Scripting",
                     "C:\\Program Files\\Blackmagic Design\\DaVinci Resolve\\fusionscript.dll"},
        LocationCase{Systeme::Autre,
                     {},
                     "/home/u/.local/share/DaVinciResolve/Fusion",
                     "/home/u/.config/ostravel",
                     "/home/u/.local/state/ostravel/Ostravel.log",
                     "/home/u/.local/state/vireline/Vireline.log",
                     "/opt/resolve/Developer/Scripting",
                     "/opt/resolve/libs/Fusion/fusionscript.so"}),
    [](const ::testing::TestParamInfo<LocationCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace vireline::ostravel::fondation
