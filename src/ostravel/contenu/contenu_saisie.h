#pragma once
// Still frames for the image reader: one JPEG 640 pixels wide grabbed by ffmpeg at an instant.

#include <filesystem>
#include <string>
#include <vector>

namespace vireline::ostravel::contenu {

// Prefixes of the temporary folders of each reading.
inline constexpr const char* PREFIXE_IMAGES = "vireline_img_";
inline constexpr const char* PREFIXE_YEUX = "vireline_oeil_";
inline constexpr const char* PREFIXE_FACE = "vireline_face_";
inline constexpr const char* PREFIXE_SOL = "vireline_sol_";

// The exact ffmpeg arguments (without the program) of a grab at `instant_s`.
std::vector<std::string> arguments_saisie(const std::string& chemin, double instant_s,
                                          const std::filesystem::path& sortie);

// True when ffmpeg ended well and wrote a non-empty file. Raises FFmpegNotFoundError.
bool saisir_image(const std::string& chemin, double instant_s, const std::filesystem::path& sortie);

}  // namespace vireline::ostravel::contenu
