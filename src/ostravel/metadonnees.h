#pragma once
// Camera, shooting date and drone flag of one clip, from a single ffprobe read of its tags.
// On a mechanical disk each probe costs close to a second, so the three facts always come
// from the same run; callers needing two of them call `metadonnees` once.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vireline::ostravel {

// Where the shooting date was read, as the report names it.
inline constexpr const char* SOURCE_DATE_APPLE = "com.apple.quicktime.creationdate";
inline constexpr const char* SOURCE_DATE_CONTENEUR = "creation_time";
inline constexpr const char* SOURCE_DATE_FICHIER = "date du fichier";

struct Metadonnees {
    std::optional<double> date;  // seconds since the epoch; absent when not even the file time is known
    std::string source_date;     // one of the SOURCE_DATE_ texts; empty when no date
    std::string camera;          // short camera name, empty when unknown
    bool drone = false;          // shot by a DJI drone
};

// Model names Panasonic cameras write in their XML tag, and the short names shown for them.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 12> MODELES = {{
    {"DC-S5M2X", "S5IIX"},
    {"DC-S5M2", "S5II"},
    {"DC-S5", "S5"},
    {"DC-GH5", "GH5"},
    {"DC-GH5S", "GH5S"},
    {"DC-GH5M2", "GH5II"},
    {"DC-GH6", "GH6"},
    {"DC-GH7", "GH7"},
    {"DC-S1", "S1"},
    {"DC-S1H", "S1H"},
    {"DC-S9", "S9"},
    {"DC-G9M2", "G9II"},
}};

// File-name prefixes, tested in this order on the upper-cased name; the first match wins.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 8> PREFIXES = {{
    {"DJI_", "DJI"},
    {"GX0", "GoPro"},
    {"GH0", "GoPro"},
    {"GOPR", "GoPro"},
    {"MVI_", "Canon"},
    {"C0", "Sony"},
    {"IMG_", "iPhone"},
    {"P1", "Panasonic"},
}};

// Words of DJI's drone families, and of its hand-held cameras that rule a drone out.
inline constexpr std::array<std::string_view, 12> DRONES_DJI = {
    "mavic", "mini", "air", "avata", "neo", "lito", "flip", "fpv", "phantom", "inspire", "matrice", "spark"};
inline constexpr std::array<std::string_view, 3> MAINS_DJI = {"osmo", "pocket", "action"};

// The exact ffprobe arguments (without the program): every container tag, and per stream only
// the creation time and the handler name.
std::vector<std::string> arguments_metadonnees(const std::string& chemin);

// The date is Apple's capture tag when it holds a valid date: a phone clip that was exported,
// trimmed or re-saved carries the re-save time as its "creation_time", while
// "com.apple.quicktime.creationdate" keeps the moment of capture with its zone. Else the
// container's creation time, then the first stream's that reads, then the file's own time.
// One ffprobe run. Raises FFmpegNotFoundError when ffprobe cannot be found; a file ffprobe
// cannot read gives its file time, its file-name camera and no drone.
Metadonnees metadonnees(const std::string& chemin);
std::optional<double> date_de_tournage(const std::string& chemin);
bool est_drone(const std::string& chemin);

// The same rules applied to ffprobe's JSON text (empty or invalid counts as an empty document).
Metadonnees metadonnees_depuis_json(const std::string& texte_json, const std::filesystem::path& chemin);

// Seconds since the epoch of an ISO 8601 date and time ("2024-06-01T14:03:12.5+02:00",
// "2012-09-10 20:52:00", "2024-06-01"); a time without zone is local time. Every "Z" counts
// as "+00:00". Nothing when the text is not such a date.
std::optional<double> instant_iso8601(std::string texte);

// Camera named by the file name alone (PREFIXES), empty when no prefix matches.
std::string camera_du_nom(const std::filesystem::path& chemin);

}  // namespace vireline::ostravel
