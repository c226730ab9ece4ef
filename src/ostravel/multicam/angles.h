#pragma once
// Cameras of a live set on one reference time line: their roles (from folder, track or file
// names), their files placed in time (takes) and the camera folders of a rushes folder.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vireline::ostravel::multicam {

// Camera roles, stored as these words.
inline constexpr const char* ROLE_FACE = "face";      // facing the DJ
inline constexpr const char* ROLE_PUBLIC = "public";  // audience
inline constexpr const char* ROLE_DOS = "dos";        // behind the DJ
inline constexpr const char* ROLE_AUTRE = "autre";    // not identified

// Role -> label shown to the user.
const std::map<std::string, std::string>& ROLE_LABELS();

// Lower-case, then é è ê -> e, à â -> a, î ï -> i, ô -> o, û ù -> u, ç -> c.
std::string normalize_name(const std::string& name);

// The role a folder, track or file name suggests: keywords first, else its first letter
// (a face, b public, c dos), else autre.
std::string role_for_name(const std::string& name);

// One file of one camera placed on the reference time line.
struct Take {
    std::string path;
    double offset = 0.0;    // where the file's first image falls on the reference time line (s)
    double duration = 0.0;  // seconds
    double sync_score = 1.0;
    std::optional<double> available_start;  // usable part, when already trimmed on a timeline
    std::optional<double> available_end;

    double start() const { return available_start.value_or(offset); }
    double end() const { return available_end.value_or(offset + duration); }
    // True when the take holds [s, e], give or take 0.05 s at each end.
    bool covers(double s, double e) const;
    // Time inside the file for reference time `t`.
    double source_time(double t) const { return t - offset; }
};

inline constexpr double COVER_MARGIN = 0.05;  // seconds

struct Angle {
    std::string name;
    std::string role;
    std::vector<Take> takes;  // in order; gaps between takes are recording gaps

    // The first take that holds the whole of [s, e]; none over a recording gap.
    const Take* take_for(double s, double e) const;
};

// Sub-folder name -> its video files (sorted), for every non-hidden sub-folder holding any.
// Raises NotAFolderError "{path} n'est pas un dossier." when `folder` is not a folder.
std::map<std::string, std::vector<std::filesystem::path>> discover_angle_folders(const std::filesystem::path& folder);

}  // namespace vireline::ostravel::multicam
