#pragma once
// The poster frame of a clip: one picture from the middle of the clip, taken from the decode the
// scoring makes anyway (never a second pass over the file), kept once in the application's
// support folder under a key made of the clip's file name, size and modification time, so that a
// clip changed on disk gets a new one, a clip moved by the sort keeps its own, and an unchanged
// clip is never decoded for it again.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ostravel/beat/shot_quality.h"
#include "ostravel/contenu/contenu_flux.h"

namespace vireline::derush {

// Where the poster of `clip` is kept, whether made yet or not; nothing when the clip cannot be
// looked at (missing, not a regular file).
std::optional<std::filesystem::path> chemin_affiche(const std::filesystem::path& clip);

// Keeps `jpeg` as the poster of `clip` (written whole or not at all). Nothing happens when the
// clip cannot be looked at or the bytes are not a JPEG picture.
void garder_affiche(const std::filesystem::path& clip, std::string_view jpeg);

// The scoring of `path` (`duree_s` long) with its middle frame kept as the clip's poster, from
// the same ffmpeg run. When the combined run fails, the clip is scored alone, as without a poster.
ostravel::beat::ShotScore noter_avec_affiche(const std::string& path, double duree_s,
                                             const ostravel::fondation::config::BeatSettings& settings);

// Keeps as the poster the frame nearest the middle of those the content reading took from the
// scoring's decode.
void affiche_depuis_images(const std::string& path, const ostravel::contenu::PlageImages& plage,
                           const ostravel::contenu::ImagesSaisies& images);

// "data:image/jpeg;base64,…" of the poster kept for `clip`; nothing when there is none.
std::optional<std::string> affiche_data_url(const std::filesystem::path& clip);

}  // namespace vireline::derush
